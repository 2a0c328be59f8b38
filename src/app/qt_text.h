// Conversions between the editor's GBK text and Qt's strings. The only place QString meets
// Text: everything below the window works in GBK.
#pragma once

#include <QString>
#include <string>

#include "text/encoding.h"
#include "text/text.h"

namespace mofa {

inline QString toQString(std::string_view gbk) {
  std::u16string u = gbkToU16(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

inline Text fromQString(const QString& s) {
  return u16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

// Native paths are UTF-8 on Linux.
inline QString pathToQString(const std::string& path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}
inline std::string pathFromQString(const QString& path) { return path.toUtf8().toStdString(); }

}  // namespace mofa
