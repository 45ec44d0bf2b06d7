# The compiler cache of the test scripts' builds, Debian's ccache (sourced; needs $root,
# the project folder):
#
#   cmake -S "$root" -B DIR "${cache_configure_args[@]}" ...   compiles through ccache
#   cached_build DIR [ARGS...]    cmake --build DIR ARGS..., then how much came from the cache
#
# The cache is ccache's own folder, outside every clone: CCACHE_DIR when it is set, else
# ccache's default, ~/.cache/ccache of the user who runs the tests (root's on CI:
# /root/.cache/ccache), exported by name for builds that run with a HOME of their own
# (debhelper's). A clone of the same commit in another folder hits it too: ccache's
# base_dir is the clone's root, so the paths under it are hashed relative to the build
# folder, and -fdebug-prefix-map writes the root as "." into the debug information, so
# that neither the objects nor their hash (ccache's hash_dir hashes the working folder of
# a -g compilation, prefix-mapped) hold the clone's own path. The launcher only fetches
# or stores what the same compiler makes of the same input.
#
# Without ccache the builds compile as usual.

cache_configure_args=()
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)}
  CCACHE_BASEDIR=$root
  export CCACHE_DIR CCACHE_BASEDIR
  cache_configure_args=(
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    "-DCMAKE_C_FLAGS=-fdebug-prefix-map=$root=." "-DCMAKE_CXX_FLAGS=-fdebug-prefix-map=$root=."
  )
else
  echo "note: no ccache (scripts/setup.sh test installs it): every build compiles everything"
  cache_configure_args=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=
    -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS=)
fi

# The test builds' optimized configuration (RelWithDebInfo): GCC keeps full debug
# information but skips variable tracking, the pass that follows each variable through
# optimized code for a debugger and took about a fifth of a test source's compile time; a
# failure's backtrace still has every function, file and line. (The release zips are
# stripped, and the Debian package builds with Debian's own flags.)
gcc_optimized_args=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -fno-var-tracking -DNDEBUG")

# How many of the compilations that ccache logged in this file came from the cache.
cache_report() { # label stats-log seconds
  if ! command -v ccache >/dev/null; then
    echo "-- $1: built in $3 s (no ccache)"
  elif [ ! -s "$2" ]; then
    echo "-- $1: built in $3 s, nothing to compile"
  else
    CCACHE_STATSLOG=$2 ccache --show-log-stats | awk -v label="$1" -v took="$3" '
      /^ *Hits:/ && !hitsSeen++ { hits = $2; calls = $4 }
      /^ *Misses:/ && !missesSeen++ { misses = $2 }
      END {
        printf "-- %s: built in %s s; ccache: %d of %d compilations from the cache (%.1f%%), %d compiled\n",
          label, took, hits, calls, calls ? 100 * hits / calls : 0, misses
      }'
  fi
}

cached_build() { # dir [cmake --build args...]
  local dir=$1 log start
  shift
  log="$dir/ccache-stats.log"
  rm -f "$log"
  start=$SECONDS
  CCACHE_STATSLOG=$log cmake --build "$dir" "$@"
  cache_report "${dir##*/}" "$log" $((SECONDS - start))
}
