#!/bin/sh
# The .deb's Depends as dpkg-shlibdeps computes it from the Debian root the programs were linked
# against, not from this machine's libraries: the root's libraries, its dpkg database and its
# symbols files (which say, per symbol, the oldest library package that has it).
#
#   shlibdeps-in-root.sh <root> <Debian architecture> <program>...   prints the Depends value
#
# dpkg-shlibdeps finds the libraries in the root's folders (-l), reads the root's database
# (--admindir), and asks dpkg-query which package holds each library it found. The root's
# database names its files as seen from inside the root, so dpkg-query is given here those paths
# with the root taken off, and its answers with the root put back on.
set -eu
root=${1%/}
arch=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real_query=$(command -v dpkg-query)
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)

cat >"$work/dpkg-query" <<QUERY
#!/bin/sh
[ "\$1" = --search ] || exec "$real_query" "\$@"
shift
[ "\$1" = -- ] && shift
for path; do
  set -- "\$@" "\${path#"$root"}"
  shift
done
"$real_query" --root="$root/" --search -- "\$@" | sed 's|: /|: $root/|'
QUERY
chmod +x "$work/dpkg-query"

# dpkg-shlibdeps reads the package's own control file, which has nothing it needs here.
mkdir "$work/debian"
printf 'Source: vortelin\n\nPackage: vortelin\nArchitecture: any\n' >"$work/debian/control"
for program; do
  set -- "$@" "-e$(realpath "$program")"
  shift
done
(cd "$work" && PATH="$work:$PATH" DEB_HOST_ARCH="$arch" dpkg-shlibdeps --admindir="$root/var/lib/dpkg" \
  -l"$root/lib/$multiarch" -l"$root/usr/lib/$multiarch" -O "$@") >"$work/substvars"
sed -n 's/^shlibs:Depends=//p' "$work/substvars"
