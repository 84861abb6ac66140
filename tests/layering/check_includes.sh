#!/usr/bin/env bash
# Fails when a source outside platform/ includes SDL or an OS header, or when
# code outside the OpenGL users includes GL.
set -u
root=$1
cd "$root" || exit 2
status=0
os='#include[[:space:]]*<(SDL|unistd\.h|sys/|pthread\.h|dlfcn\.h|fcntl\.h|dirent\.h|signal\.h|windows\.h)'
hits=$(grep -rnE "$os" engine game --include='*.cpp' --include='*.h' || true)
if [ -n "$hits" ]; then echo "system headers outside platform/:"; echo "$hits"; status=1; fi
gl='#include[[:space:]]*<GL/'
hits=$(grep -rnE "$gl" engine game --include='*.cpp' --include='*.h' | grep -vE '^(engine/gl|game)/' || true)
if [ -n "$hits" ]; then echo "OpenGL headers outside the OpenGL users:"; echo "$hits"; status=1; fi
[ $status = 0 ] && echo "layering: clean"
exit $status
