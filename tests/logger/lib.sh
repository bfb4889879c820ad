# What the logger's scenarios share, sourced by each: a real broker
# (mosquitto on 127.0.0.1, free ports, a password file, a TLS listener and
# one that wants a client certificate, with certificates made here), virtual
# meters on pseudo-terminals, the logger started and stopped, and the counts
# every scenario keeps: readings the meters sent = stored = distinct keys
# received. Each scenario is run as
#   tests/logger/SCENARIO LOGGER READ METER
# and sources this file first. KEEP=1 keeps its scratch folder.
set -euo pipefail
logger=$(realpath "$1") read=$(realpath "$2") meter=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/steps.sh"
scratch=$(mktemp -d)
chmod 755 "$scratch" # the broker reads its files as its own user
cd "$scratch"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  cd / && { [ -n "${KEEP:-}" ] || rm -rf "$scratch"; }
}
trap finish EXIT

# wait_for SECONDS WHAT COMMAND...: the same, for a wait that no check
# follows: a limit reached says what was awaited and what the command said
# last, so that a fault reads as one.
wait_for() {
  local seconds=$1 what=$2 output=
  shift 2
  for _ in $(seq "$((seconds * 10))"); do
    output=$("$@" 2>&1) && return 0
    sleep 0.1
  done
  echo "  (waited $seconds s for $what, in vain${output:+: $output})"
  return 1
}
# at_least N COMMAND...: the command's number is N or more; says it when not.
at_least() {
  local got
  got=$("${@:2}")
  [ "$got" -ge "$1" ] || { echo "$got, not $1 or more"; return 1; }
}

# Certificates: a CA, the broker's certificate for 127.0.0.1, a CA that signed
# nothing of the broker's, and client certificates from each CA.
quiet() { "$@" >/dev/null 2>&1; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=orvane-test-ca -keyout ca.key -out ca.crt
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other.key -out other.crt
quiet openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr
printf 'subjectAltName=IP:127.0.0.1\n' >san.ext
quiet openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out server.crt
quiet openssl req -newkey rsa:2048 -nodes -subj /CN=logger -keyout client.key -out client.csr
quiet openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out client.crt
quiet openssl x509 -req -in client.csr -CA other.crt -CAkey other.key -CAcreateserial -days 2 -out stranger.crt
chmod 644 ./*.crt ./*.key
chmod 600 client.key # a client key is kept as a password is
: >passwords
chmod 644 passwords
mosquitto_passwd -b passwords logger 'the right one' 2>/dev/null
mosquitto_passwd -b passwords watcher watching 2>/dev/null
printf 'the right one\n' >password && chmod 600 password
printf 'a wrong one\n' >wrong-password && chmod 600 wrong-password

# start_broker: on free ports the first time, on the same ports again later,
# keeping its state across restarts.
mkdir -m 777 broker-state
tcp_port=0 tls_port=0 cert_port=0
start_broker() {
  if [ "$tcp_port" -eq 0 ]; then
    for _ in $(seq 20); do
      tcp_port=$((20000 + RANDOM % 20000)) tls_port=$((tcp_port + 1)) cert_port=$((tcp_port + 2))
      start_broker && return
      kill "$broker" 2>/dev/null || true
    done
    return 1
  fi
  : >>broker.log
  local mark
  mark=$(wc -l <broker.log)
  cat >broker.conf <<CONF
per_listener_settings false
allow_anonymous false
password_file $scratch/passwords
persistence true
persistence_location $scratch/broker-state/
autosave_interval 1
max_queued_messages 100000
sys_interval 1
listener $tcp_port 127.0.0.1
listener $tls_port 127.0.0.1
cafile $scratch/ca.crt
certfile $scratch/server.crt
keyfile $scratch/server.key
listener $cert_port 127.0.0.1
cafile $scratch/ca.crt
certfile $scratch/server.crt
keyfile $scratch/server.key
require_certificate true
CONF
  mosquitto -c broker.conf >>broker.log 2>&1 &
  broker=$!
  pids+=("$broker")
  until_true 60 bash -c 'tail -n +$(($1 + 1)) broker.log | grep -q "mosquitto version .* running"' - "$mark"
}
stop_broker() { kill "$broker"; wait "$broker" 2>/dev/null || true; }

# start_influx [https]: an InfluxDB 1.x server on 127.0.0.1, its data kept
# across restarts, logins required: admin (the test's) and logger, which may
# write into the database orvane. On free ports the first time, the same later.
influx_port=0 influx_ca=
influx_query() { # influx_query QUERY: as admin; the answer's JSON
  curl -sS -u admin:administers "http://127.0.0.1:$influx_port/query" --data-urlencode "q=$1"
}
start_influx() {
  if [ "$influx_port" -eq 0 ]; then
    for _ in $(seq 20); do
      influx_port=$((20000 + RANDOM % 20000)) influx_rpc=$((influx_port + 1))
      start_influx "$@" && return
      kill "$influx_server" 2>/dev/null || true
    done
    return 1
  fi
  local https=false
  influx_ca=
  [ "${1:-}" != https ] || https=true influx_ca=$scratch/ca.crt
  cat >influx.conf <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$influx_rpc"
[meta]
  dir = "$scratch/influx/meta"
[data]
  dir = "$scratch/influx/data"
  wal-dir = "$scratch/influx/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:$influx_port"
  auth-enabled = true
  log-enabled = false
  https-enabled = $https
  https-certificate = "$scratch/server.crt"
  https-private-key = "$scratch/server.key"
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
CONF
  influxd -config influx.conf >>influx.log 2>&1 &
  influx_server=$!
  pids+=("$influx_server")
  local scheme=http
  [ "$https" = false ] || scheme=https
  until_true 60 curl -sfk -o /dev/null "$scheme://127.0.0.1:$influx_port/ping" || return 1
  [ ! -e influx-users ] || return 0
  # The first admin may be made without a login.
  curl -sS "http://127.0.0.1:$influx_port/query" \
    --data-urlencode "q=CREATE USER admin WITH PASSWORD 'administers' WITH ALL PRIVILEGES" >/dev/null
  influx_query "CREATE DATABASE orvane" >/dev/null
  influx_query "CREATE USER logger WITH PASSWORD 'the right one'" >/dev/null
  influx_query "GRANT WRITE ON orvane TO logger" >/dev/null
  : >influx-users
}
stop_influx() { kill "$influx_server"; wait "$influx_server" 2>/dev/null || true; }
# The points in the database, and those the store says it should hold.
influx_points() { INFLUX_CA=$influx_ca "$here/influx-points.py" db "$influx_port" orvane admin administers; }
store_points() { "$here/influx-points.py" store store; }
all_written() { [ -z "$(comm -23 <(store_points) <(influx_points))" ]; }
# influx_section [LINES...]: the [influx] section with the logger's login.
influx_section() {
  printf '[influx]\nurl = http://127.0.0.1:%s\ndatabase = orvane\nuser = logger\npassword_file = %s/password\n' \
    "$influx_port" "$scratch"
  [ $# -eq 0 ] || printf '%s\n' "$@"
}
# After a stop: taken = stored = points in the database, and no point twice.
points_agree() {
  wait_for 60 "every reading stored to be written" all_written || true
  wait_for 20 "the meters to log their replies" replies_logged || true
  local taken=$(($(taken) - on_the_wire)) points
  points=$(influx_points | wc -l)
  same "taken $taken, stored $(stored), points $points" "taken $taken, stored $taken, points $taken" || {
    echo "stored, not written: $(comm -23 <(store_points) <(influx_points) | head -n 5 | tr '\n' ' ')"
    tail -n 8 logger.log
    return 1
  }
}
# sub ARGS...: a subscriber as the watcher, on the plain listener.
sub() { mosquitto_sub -h 127.0.0.1 -p "$tcp_port" -u watcher -P watching "$@"; }
# sub_in_background ARGS... &: the same, only ever with &; exec makes $! the
# subscriber itself, so the end of the test stops it and not just its shell.
sub_in_background() { exec mosquitto_sub -h 127.0.0.1 -p "$tcp_port" -u watcher -P watching "$@"; }
# retained TOPIC...: the retained messages now, "topic payload" a line, sorted.
retained() {
  local topics=() topic
  for topic in "$@"; do topics+=(-t "$topic"); done
  sub --retained-only -W 2 -v "${topics[@]}" 2>/dev/null | sort || true
}

# The subscriber keeps its session, so it misses nothing while the broker is away.
start_subscriber() {
  sub_in_background -i watcher -c -q 1 -v -t 'orvane/#' -t 'homeassistant/#' >>received.log 2>>subscriber.log &
  pids+=($!)
  subscriber=$!
}

# start_meter NAME KIND [paced]: a virtual meter behind a link of that name;
# paced, it sends a byte every 4 ms, as at 2400 baud, else at once.
declare -A meters
declare -A kinds
declare -A paces
start_meter() {
  local pace=(--fast)
  [ "${3:-}" != paced ] || pace=()
  "$meter" --kind "$2" "${pace[@]}" --log-replies --link "$scratch/$1" >>"meter-$1.log" 2>&1 &
  meters[$1]=$! kinds[$1]=$2 paces[$1]=${3:-}
  pids+=($!)
  until_true 60 test -e "$scratch/$1"
}
stop_meter() { kill "${meters[$1]}"; wait "${meters[$1]}" 2>/dev/null || true; }

# mqtt_section BROKER [LINES...]: the [mqtt] section with the logger's password.
mqtt_section() {
  printf '[mqtt]\nbroker = %s\nuser = logger\npassword_file = %s/password\n' "$1" "$scratch"
  shift
  [ $# -eq 0 ] || printf '%s\n' "$@"
}

logger_pid=
start_logger() { # start_logger CONFIG [AS...]: AS, such as setpriv ..., runs it
  local config=$1
  shift
  unstored_at_start=$(($(taken) - $(stored)))
  not_taken_before=$(not_taken_lines)
  "$@" "$logger" --config "$config" >>logger.log 2>&1 &
  logger_pid=$!
  pids+=("$logger_pid")
}
stored() { cat store/*/*.csv 2>/dev/null | grep -c '^#reading ' || true; }
received_lines() { if [ -f received.log ]; then wc -l <received.log; else echo 0; fi; }
# stop_logger SIGNAL: at any moment; the logger finishes the reading it asked
# for. A reply that had not ended within its bound is not taken, and the log
# says so: such a reading is counted as one on the wire (see settle_the_wire).
goodbye_from=0
stop_logger() {
  goodbye_from=$(received_lines)
  if ! kill "-$1" "$logger_pid" 2>/dev/null; then
    local status=0
    wait "$logger_pid" || status=$?
    echo "the logger ended by itself (exit status $status) before it was stopped; its log:" >&2
    tail -n 40 logger.log >&2
    return 1
  fi
  # Bounded: a logger that cannot end (under Wine, a wineserver that died)
  # fails the test, not hangs it.
  if ! until_true 120 ended "$logger_pid"; then
    echo "the logger did not end within 120 s of SIG$1; killed. Its log:" >&2
    tail -n 40 logger.log >&2
    kill -9 "$logger_pid" 2>/dev/null || true
    wait "$logger_pid" 2>/dev/null || true
    return 1
  fi
  wait "$logger_pid" 2>/dev/null || true
  [ "$(not_taken_lines)" -le "$not_taken_before" ] || settle_the_wire "the stop"
}
# ended PID: the process is gone, or a zombie waiting to be reaped.
ended() { [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*[ZX]' "/proc/$1/status"; }
not_taken_lines() { lines 'that reading is not taken'; }
taken() { cat meter-*.log 2>/dev/null | grep -c '^reply ' || true; }
# settle_the_wire WHEN: after the logger went (kill -9, or a stop that gave a
# reply up), a reply on the wire may have gone with it: the meter sent it,
# nothing stored it. Such readings are counted in on_the_wire, which the
# counts leave out; there is at most one a meter. The meters are stopped
# before they are counted, so a reply they were still sending is in their
# logs; fresh ones follow. A device's exclusive mode ends when its last
# opener dies, and a virtual meter holds its line open: a killed logger's
# would stay on it, and without CAP_SYS_ADMIN (as in a container) nothing
# could open it again.
on_the_wire=0
settle_the_wire() {
  local name running=()
  for name in "${!meters[@]}"; do
    kill -0 "${meters[$name]}" 2>/dev/null || continue
    stop_meter "$name"
    running+=("$name")
  done
  local gone=$(($(taken) - $(stored) - unstored_at_start))
  [ "$gone" -eq 0 ] || echo "  ($gone reading(s) on the wire at $1, left out of the counts)"
  [ "$gone" -ge 0 ] && [ "$gone" -le "${#running[@]}" ] ||
    verdict 1 "at most one reading a meter on the wire at $1" "$gone readings, ${#running[@]} meter(s)"
  on_the_wire=$((on_the_wire + gone))
  for name in "${running[@]}"; do start_meter "$name" "${kinds[$name]}" "${paces[$name]}"; done
}
kill_logger() {
  kill -9 "$logger_pid"
  wait "$logger_pid" 2>/dev/null || true
  settle_the_wire "kill -9"
}
stored_keys() { cat store/*/*.csv 2>/dev/null | sed -n 's/^#reading \([^ ]*\) .*/\1/p' | sort; }
# The readings received on the time-series topics, one key each.
received_keys() { sed -n 's/^orvane\/[a-z0-9_-]*\/[a-z0-9]* {"key":"\([^"]*\)".*/\1/p' received.log | sort -u; }
# Every reading stored was received.
all_received() { [ -z "$(comm -23 <(stored_keys) <(received_keys))" ]; }
# Pipes here end in grep -c, not grep -q: grep -q stops reading at its first
# match, and the writer then dies of SIGPIPE, which pipefail takes for a
# failure, the more often the more there is to read.
# until_published: after a start, until the logger has stored readings of its
# own and the subscriber has everything stored, so it is connected and
# publishing; a stop before that leaves what it stored for the next start.
until_published() {
  wait_for 120 "readings of the logger's own" at_least "$(($(stored) + 3))" stored || true
  wait_for 120 "what was stored to be received" all_received || true
}
# The logger's goodbye since its last stop has reached the subscriber: the
# broker forwards one client's messages in order, so all it sent before has too.
goodbye_received() { tail -n +"$((goodbye_from + 1))" received.log | grep -c '^orvane/status offline$' >/dev/null; }
# Every reply stored is in its meter's log: a meter logs a reply just after
# its last byte went, and the logger may have stored it first.
replies_logged() { [ "$(($(taken) - on_the_wire))" -ge "$(stored)" ]; }
counts_agree() { # after a stop: taken = stored = distinct keys received
  wait_for 60 "the logger's goodbye, orvane/status offline" goodbye_received || true
  wait_for 60 "every reading stored to be received" all_received || true
  wait_for 20 "the meters to log their replies" replies_logged || true
  local taken=$(($(taken) - on_the_wire))
  same "taken $taken, stored $(stored), received $(received_keys | wc -l)" \
    "taken $taken, stored $taken, received $taken" || { what_went_missing; return 1; }
}
# what_went_missing: for a count that failed, what was stored and not
# received, and the logger's last words.
what_went_missing() {
  echo "stored, not received: $(comm -23 <(stored_keys) <(received_keys) | head -n 5 | tr '\n' ' ')"
  echo "the logger's last lines:"
  tail -n 8 logger.log
}
# lines TEXT: how many lines of the logger's log hold the text.
lines() { if [ -f logger.log ]; then grep -cF -- "$1" logger.log || true; else echo 0; fi; }
