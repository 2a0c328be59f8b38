#!/bin/sh
# A run of mofa maps only what its command uses. The network stack (libcurl and the TLS, LDAP,
# Kerberos and SSH libraries it brings) and a crypto library are loaded by the commands that
# fetch, never linked; and a command that does not fetch loads nothing at run time but the C
# library's own character converters.
# Usage: startup_libraries_test.sh PATH/TO/mofa
set -eu
mofa=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
linked=$(LD_TRACE_LOADED_OBJECTS=1 "$mofa")
if printf '%s\n' "$linked" | grep -E 'lib(curl|ssl|crypto|ldap|lber|gnutls|krb5|gssapi|ssh2|rtmp)'; then
  echo "mofa links the network stack" >&2
  exit 1
fi
for run in "--help" "clean trim-lines" "count"; do
  # shellcheck disable=SC2086 # the words of $run are the arguments
  loaded=$(echo '  a  ' | MOFA_HOME="$home" LD_DEBUG=files "$mofa" $run 2>&1 >/dev/null | grep 'dynamically loaded' | grep -v '/gconv/' || true)
  if [ -n "$loaded" ]; then
    echo "mofa $run loaded at run time:" >&2
    echo "$loaded" >&2
    exit 1
  fi
done
echo "mofa maps no network library"
