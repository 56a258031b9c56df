# Shared by scripts/mariadb-start (throw-away servers for tests and benchmarks) and scripts/demo (the
# demo's server, kept between runs): a private mariadbd with its own data folder, socket and
# loopback port, never a system service. Source it; every function takes the server's folder DIR,
# which holds data/, mysqld.sock, mysqld.pid, error.log. Progress and errors go to stderr.

mariadb_server_binary() {
  local found
  found=$(command -v mariadbd || echo /usr/sbin/mariadbd)
  if [ ! -x "$found" ]; then
    echo "mariadbd not found (install the Debian package mariadb-server, see scripts/install-deps)" >&2
    return 1
  fi
  echo "$found"
}

# A port nobody listens on now; the server is started right after, and a clash is retried.
mariadb_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Creates an empty data folder DIR/data. The administrator accounts (root and the user running
# this) log in over the socket only, without a password.
mariadb_init_datadir() {
  local dir=$1
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$(id -un)" \
    --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 || {
    echo "mariadb-install-db failed, see $dir/install.log" >&2
    return 1
  }
}

# Runs the mariadb client as the administrator over the socket; SQL on stdin, extra arguments
# (a database name, options) after DIR.
mariadb_admin_sql() {
  local dir=$1
  shift
  mariadb --no-defaults --socket="$dir/mysqld.sock" -u"$(id -un)" --default-character-set=utf8mb4 "$@"
}

# True when the server of DIR answers.
mariadb_running() {
  mariadb-admin --no-defaults --socket="$1/mysqld.sock" -u"$(id -un)" ping >/dev/null 2>&1
}

# Starts the server of DIR on 127.0.0.1, on PORT when given and free, otherwise on a free port;
# further arguments go to mariadbd.
# Sets MARIADB_PORT. Fails with a message when the server does not come up.
mariadb_launch() {
  local dir=$1 port=${2:-} mariadbd server attempt
  shift
  if [ $# -gt 0 ]; then shift; fi # what is left goes to mariadbd as it is
  mariadbd=$(mariadb_server_binary) || return 1
  MARIADB_PORT=
  for attempt in 1 2 3 4; do
    if [ -z "$port" ]; then port=$(mariadb_free_port); fi
    "$mariadbd" --no-defaults --user="$(id -un)" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
      --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --port="$port" --bind-address=127.0.0.1 \
      --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=64M "$@" \
      >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 1 300); do
      if mariadb_running "$dir"; then
        MARIADB_PORT=$port
        return 0
      fi
      if ! kill -0 "$server" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if kill -0 "$server" 2>/dev/null; then kill "$server"; wait "$server" 2>/dev/null || true; fi
    port=
  done
  echo "the database server did not start, see $dir/error.log" >&2
  return 1
}

# Stops the server of DIR (if it runs) and waits until it is gone.
mariadb_shutdown() {
  local dir=$1 pid
  [ -f "$dir/mysqld.pid" ] || return 0
  pid=$(cat "$dir/mysqld.pid")
  mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -u"$(id -un)" shutdown >/dev/null 2>&1 ||
    kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
}
