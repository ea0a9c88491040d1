#!/usr/bin/env bash
# Without a display the program says so and ends with status 1, however far its first worker has got (it
# reads the HTTPS trust anchors at start; exiting under a worker still inside OpenSSL crashed). Then the real
# window under Xvfb: it opens titled ターンウィック at 1920x1080, the embedded page's first command call
# reaches the registry, and what it shows is not blank. Started with WebKit's inspector variables set, as a
# user's environment might have them, it opens no inspector: nothing listens where they point.
set -euo pipefail
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/display.sh"

work=$(mktemp -d)
out="$build/smoke"
mkdir -p "$out"
cleanup() {
  set +e
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- log"; cat "$out/window.log"; exit 1; }

for _ in $(seq 10); do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" NO_COLOR=1 AUTH_API_URL=https://127.0.0.1:9 \
    RECORD_API_URL=https://127.0.0.1:9 "$build/tarnwick" >"$out/window.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "without a display the program ended with status $status, not 1"
  grep -q 'ERROR quorvel_lib::shell: アプリケーションの実行に失敗しました: ディスプレイを開けません' "$out/window.log" ||
    fail "without a display the program did not say why it stopped"
done
echo "no display: status 1 and the reason, 10 of 10 starts"

free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
inspector_port=$(free_port)
inspector_http_port=$(free_port)

start_xvfb
# No network: the backends and the update service are a port where nothing listens.
HOME="$work" TARNWICK_LOG=debug NO_COLOR=1 AUTH_API_URL=https://127.0.0.1:9 RECORD_API_URL=https://127.0.0.1:9 \
  TARNWICK_UPDATER_ENDPOINT='https://127.0.0.1:9/update/check?target={{target}}&arch={{arch}}&current_version={{current_version}}' \
  WEBKIT_INSPECTOR_SERVER="127.0.0.1:$inspector_port" WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:$inspector_http_port" \
  "$build/tarnwick" >"$out/window.log" 2>&1 &
APP_PID=$!

wait_for_line "$out/window.log" 'quorvel_lib: Quorvel-in アプリケーション起動' 30 || fail "no start-up line"
wait_for_line "$out/window.log" 'DEBUG quorvel_lib::bridge: command invoked: restore_session' 60 ||
  fail "the page's first command never reached the registry"

# WebKit has started and its page is running: an inspector it was told to open would listen by now.
for port in "$inspector_port" "$inspector_http_port"; do
  ! listening "$port" || fail "an inspector listens on 127.0.0.1:$port without --automation"
done
grep -q 'WARN quorvel_lib::shell: WEBKIT_INSPECTOR_SERVER ignored: only a window started with --automation may be inspected' \
  "$out/window.log" || fail "no line saying the inspector variable was ignored"
echo "no inspector: nothing listens on $inspector_port or $inspector_http_port"

# The failed update check is three warnings and nothing else; the window carries on.
wait_for_line "$out/window.log" 'WARN quorvel_lib::features::updater: アップデートチェック中にエラーが発生しました: アップデートチェックに失敗: ' 30 ||
  fail "no update check failure line"
grep -q 'WARN quorvel_lib::features::updater: アップデートチェックリクエストが失敗しました: ' "$out/window.log" ||
  fail "no request failure line"
grep -q 'WARN quorvel_lib::features::updater: エラーの詳細を確認するため、上記のURLに手動でアクセスしてレスポンスを確認してください' "$out/window.log" ||
  fail "no manual check hint"

tree=$(xwininfo -root -tree)
# Here-strings, not pipes: under pipefail, grep -q leaving at its match could fail what feeds it.
titled=$(grep '"ターンウィック"' <<<"$tree") || fail "no window titled ターンウィック"
grep -q '1920x1080' <<<"$titled" || fail "window is not 1920x1080: $titled"

# The page shows the command's answer once the call returns; give it a moment to paint.
for _ in $(seq 50); do
  colours=$(screenshot "$out/window.png")
  [ "$colours" -gt 100 ] && break
  sleep 0.1
done
[ "$colours" -gt 100 ] || fail "screenshot looks blank ($colours colours)"
echo "window ok: $colours colours, screenshot $out/window.png"
