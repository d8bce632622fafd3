#!/usr/bin/env bash
# Builds the launcher and runs it against the local demo service, so the whole road can be
# walked on this machine alone:
#   patch   the demo game data is downloaded into the demo game folder;
#   log in  as alpha@example.test with the password alpha-pass (service/demo/data.json);
#   play    "Play" on alpha01 or one of its characters starts the stand-in game client, which
#           records its arguments (shown here once the launcher has ended);
#   also    the settings page, the report, the folder buttons and the service's pages.
#
#   bash scripts/run.sh [launcher arguments...]
#
# Environment: MORVEK_RUN_BUILD (build folder, default build/release), MORVEK_DEMO_DIR (demo
# folder, default build/demo). Everything listens on 127.0.0.1 and stops with the launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVEK_RUN_BUILD:-$root/build/release}
demo=${MORVEK_DEMO_DIR:-$root/build/demo}
python=/usr/bin/python3

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Quilmar-Launcher

# The launcher's folder is the one of its executable, and its game folder the "gamedata" inside:
# a copy of the executable in the demo folder keeps the game data, the settings files and the
# logs there, away from the build.
launcher_dir=$demo/launcher
game_dir=$launcher_dir/gamedata
mkdir -p "$game_dir"
install -m 755 "$build/source/app/Quilmar-Launcher" "$launcher_dir/Quilmar-Launcher"
# The game client and the companion AI's configuration program are not ours: stand-ins take
# their place and only record how they were started.
"$python" "$root/service/install_standin.py" "$game_dir" Qgame.exe AI/quilmar/config.exe >/dev/null
records=$game_dir/standin-record.jsonl
rm -f "$records"

# A fresh service (and test CA) for every run; it also stops by itself once this script is gone.
service_dir=$demo/service
rm -rf "$service_dir"
mkdir -p "$service_dir"
"$python" "$root/service/serve.py" --demo --announce env --workdir "$service_dir" \
  --no-stdin --parent-pid $$ >"$demo/service.out" 2>"$demo/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT

for ((tries = 0; tries < 600; tries++)); do
  grep -q '^export QUILMAR_CA_FILE=' "$demo/service.out" 2>/dev/null && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "The demo service did not start; see $demo/service.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^export QUILMAR_CA_FILE=' "$demo/service.out"; then
  echo "The demo service was not ready within a minute; see $demo/service.log" >&2
  exit 1
fi
# Only the four addresses the launcher reads; the service writes their values shell-quoted.
while IFS= read -r line; do
  [[ $line =~ ^export\ QUILMAR_(API_HOST|PATCH_URL|WEB_HOST|CA_FILE)= ]] && eval "$line"
done <"$demo/service.out"

# The install id lives in the per-user settings; the demo keeps its own.
export XDG_CONFIG_HOME=$demo/config
mkdir -p "$XDG_CONFIG_HOME"

if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-} ]]; then
  echo "No display found: the launcher runs without a visible window (Ctrl+C stops it)." >&2
  export QT_QPA_PLATFORM=offscreen
fi

cat <<EOF
Local demo service on ${QUILMAR_API_HOST} (pages on ${QUILMAR_WEB_HOST}).
Log in with alpha@example.test / alpha-pass; once signed in, the Guest Access tab takes alpha01 / alpha01-pass.
Game folder: $game_dir
EOF

status=0
(cd "$launcher_dir" && exec ./Quilmar-Launcher "$@") || status=$?

# The launcher has started the stand-in before it ended; give it a moment to write its record.
for ((tries = 0; tries < 20; tries++)); do
  [[ -s $records ]] && break
  sleep 0.1
done
if [[ -s $records ]]; then
  echo "Programs the launcher started (stand-ins):"
  "$python" - "$records" <<'EOF'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        record = json.loads(line)
    except ValueError:
        continue
    if record.get("event") != "start":
        continue
    # The one-time token is a secret, even a demo one.
    args = ["-t:<token>" if a.startswith("-t:") else a for a in record.get("args", [])]
    print(f"  {record.get('program')} {' '.join(args)}  (in {record.get('cwd')})")
EOF
fi
exit "$status"
