# Sourced by the build scripts: a compiler cache, where the machine has one,
# makes rebuilds in fresh checkouts cheap. Paths below the project root count
# as relative and the build folder is left out of the key (only debug paths
# would differ). Sets `cache_args` for cmake's configure step.
cache_args=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  cache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
