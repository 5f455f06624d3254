# Sourced by the collection's shell tests. copy_collection FROM TO: the
# collection's folder FROM copied to TO as its sources stand without what
# galaxy.yml's build_ignore leaves out (what ansible-test leaves, tarballs):
# the files ansible-galaxy packs, and galaxy.yml in place of the two
# manifests it writes. A test then reads no leftover of another run.
copy_collection() {
  local from=$1 to=$2 packed
  packed=$(mktemp -d)
  if ! ANSIBLE_HOME="$packed/home" ansible-galaxy collection build "$from" --output-path "$packed" >"$packed/said" 2>&1; then
    cat "$packed/said" >&2
    rm -rf "$packed"
    return 1
  fi
  mkdir -p "$to"
  tar -xzf "$packed"/*.tar.gz -C "$to"
  rm -f "$to/MANIFEST.json" "$to/FILES.json"
  cp "$from/galaxy.yml" "$to/"
  rm -rf "$packed"
}
