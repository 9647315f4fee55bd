#!/usr/bin/env bash
# The program's code reaches the system only through platform/: no file under
# app/ (nor the tablet programs, once they exist) includes a Linux or POSIX
# system header. A facility that needs one belongs in platform/.
#   app-reaches-linux-only-through-platform.sh <source folder>
set -uo pipefail
source_dir=$(cd "$1" && pwd)

headers='fcntl\.h|unistd\.h|dirent\.h|sys/[^>]*|linux/[^>]*|netinet/[^>]*|arpa/[^>]*|netdb\.h|net/[^>]*|pwd\.h|grp\.h|poll\.h|ifaddrs\.h|dlfcn\.h|termios\.h|spawn\.h'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>"

# The pattern must still catch what it is for, or this check passes vacuously.
for probe in '#include <sys/stat.h>' '  #  include <unistd.h>' '#include <linux/netlink.h>'; do
    if ! grep -Eq "$pattern" <<<"$probe"; then
        echo "FAIL: the pattern misses \"$probe\""; exit 1
    fi
done
for probe in '#include <string>' '#include <QSocketNotifier>' '#include "platform/sys/x.h"'; do
    if grep -Eq "$pattern" <<<"$probe"; then
        echo "FAIL: the pattern flags \"$probe\""; exit 1
    fi
done

folders=()
for f in app tabletservice tabletapps; do
    [[ -d "$source_dir/$f" ]] && folders+=("$source_dir/$f")
done
if [[ ${#folders[@]} -eq 0 ]]; then
    echo "FAIL: no app/ folder under $source_dir"; exit 1
fi

found=$(grep -rEn --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    "$pattern" "${folders[@]}")
if [[ -n "$found" ]]; then
    echo "FAIL: these files include system headers; move what they need into platform/:"
    echo "${found//$source_dir\//}"
    exit 1
fi
echo "no system headers outside platform/"
