// Web addresses as the editor's requests read them. One parser (parseUrl) splits an address
// into its parts; each request operation then applies its own small rule to those parts,
// because each promises its callers something different for an address that is not a plain
// absolute one:
//   - the page fetch (httpFetch) sends only an absolute http or https address with a host
//     and a valid port, and refuses anything else with its 701 text: fetchRequestUrl;
//   - the link requests (wininetRequest, wininetGetText) and the cookie store take an address
//     without a scheme as http and need host, port and path apart: urlHost, urlPort, urlPath
//     and linkRequestUrl;
//   - the request object opens an address without a scheme as http (withHttpScheme) and
//     resolves a redirect's Location against the address it opened (resolveLocation);
//   - the object requests (httpObjectRequest, httpObjectExchange) send an absolute http or
//     https address as it stands and nothing else (hasHttpScheme).
// Addresses are GBK texts; the parts are cut at character boundaries. Every function here is
// pure and may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace mofa {

enum class UrlScheme { None, Http, Https };

// The parts of an address, each a view into the address as written: nothing is decoded or
// case-folded, and a Url must not outlive the text it was parsed from.
struct Url {
  UrlScheme scheme = UrlScheme::None;
  std::string_view schemeText;  // "http://" or "https://" in the case written; empty for None
  std::string_view userInfo;    // "user:password" before the host's "@", without the "@"
  std::string_view host;        // as written; an IPv6 address keeps its brackets
  bool hasPort = false;         // a ":" follows the host, perhaps with nothing after it
  std::string_view port;        // the text after that ":", unchecked
  // Everything after the host and port: path, query and fragment as written. Empty when the
  // address ends with its host; otherwise it starts with "/", "?" or "#".
  std::string_view target;

  bool secure() const { return scheme == UrlScheme::Https; }
};

// The scheme address starts with: "http://" or "https://", in any case; None otherwise.
UrlScheme urlScheme(std::string_view address);
inline bool hasHttpScheme(std::string_view address) { return urlScheme(address) != UrlScheme::None; }

// Splits address. The scheme is an "http://" or "https://" at its start; the authority runs
// from there to the first "/", "?" or "#"; in it, the text up to the last "@" is the user
// information, and the last ":" after the host (outside an IPv6 address's brackets) starts
// the port. Never fails: an address without a scheme is all authority and target.
Url parseUrl(std::string_view address);

// The port of a scheme when the address names none: 443 for https, 80 otherwise.
int defaultPort(UrlScheme scheme);

// The page fetch. The address httpFetch requests: scheme and host as written, the port when
// one is written, then the target without its fragment, with a "/" in front of a target that
// does not start with one (so a query without a path keeps its query). A user name and
// password in the address are dropped. Empty when the address is not an absolute http or
// https address with a host and, when it names a port, a port from 1 to 65535.
std::optional<std::string> fetchRequestUrl(std::string_view address);

// The link requests. An address is read from its start when it begins with "https://", else
// from its first "http://" (any case), so that a link copied with words in front of it still
// names its host; an address with neither is taken as http.
//
// The host, lower-cased, without the port unless keepPort ("Example.COM:8080/x" gives
// "example.com", or "example.com:8080" with keepPort).
Text urlHost(std::string_view url, bool keepPort = false);
// The port written in the address (the integer value of its leading digits, 0 when there are
// none), else 443 for https and 80 otherwise.
int urlPort(std::string_view url);
// The path from the first "/" after the host on, query included, case kept; "/" when the
// address ends with its host, and a "/" in front of a query that directly follows the host.
Text urlPath(std::string_view url);
// What wininetRequest sends: the scheme (https only when the address begins with it), the
// lower-cased host, ":" and urlPort always, and urlPath. Empty when the address has no host.
std::optional<std::string> linkRequestUrl(std::string_view url);

// The request object. The address open() requests: "http://" is put in front unless the
// address begins with "http://" or "https://" (any case) and is longer than seven bytes (a
// bare "http://" names no host).
Text withHttpScheme(std::string_view address);
// The scheme, host and port (always written out) that a Location beginning with "/" is
// resolved against. A port is read only where its ":" stands within the seven bytes before
// the path, so at most six characters long; a longer one stays with the host and the
// scheme's port applies. A port below 11 becomes 80: no web server listens there, and a port
// text that is no number counts as 0 and lands on 80 too.
Text redirectOrigin(std::string_view address);
// A redirect's Location made absolute against the address it answered: "/x" goes to the
// redirectOrigin of current; an absolute http or https Location stands as it is; any other
// is taken relative to current's last "/". Empty for an empty location.
Text resolveLocation(std::string_view current, std::string_view location);

}  // namespace mofa
