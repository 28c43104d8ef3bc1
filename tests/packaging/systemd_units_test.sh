#!/bin/sh
# systemd_units_test.sh PREFIX: the systemd user units that the install laid
# under PREFIX (share/systemd/user, where systemd looks under any prefix but
# /usr), and the settings baghaul-setup --systemd writes for them.
#
# The service's command is taken from the unit and read as systemd reads it
# (%% is %, $$ is $, C escapes such as \r and \033), then run with a
# stand-in BAGHAUL that writes what the real one writes to the console: the
# journal must get a dated line and plain lines, no CR and no clear-screen
# line, and the unit the run's own exit status. Two machines get two
# instances, each with its own settings file, named as systemd-escape
# --path names a folder; a settings file that holds others is not replaced.
set -u
. "$(dirname "$0")/lib.sh"
prefix=$(cd "$1" && pwd)
units=$prefix/share/systemd/user

make_scratch
service=$units/baghaul@.service
for unit in baghaul@.service baghaul@.timer baghaul@.path baghaul-settle@.service; do
  check "the install laid $unit in share/systemd/user" test -s "$units/$unit"
done
check "a missing settings file fails the service (no Condition that skips it silently)" \
  sh -c '! grep -q "^Condition" "$1" && grep -qxF "AssertPathExists=%E/baghaul/%i.env" "$1"' sh "$service"
check "each machine has its settings file" grep -qxF 'EnvironmentFile=%E/baghaul/%i.env' "$service"
check "the path unit watches the machine's outbound folder" \
  grep -qxF 'PathChanged=%f/C/MAILOUT' "$units/baghaul@.path"
check "the path unit waits for the bags to settle first" \
  grep -qxF 'Unit=baghaul-settle@%i.service' "$units/baghaul@.path"
check "the settling wait then starts the run" \
  grep -qxF 'OnSuccess=baghaul@%i.service' "$units/baghaul-settle@.service"
check "the timer's note says an override clears OnCalendar= first" \
  grep -qxF '#   OnCalendar=' "$units/baghaul@.timer"

# The command line, as systemd hands it to /bin/sh -c: the script between
# the single quotes, then the one argument after them ($0).
exec_line=$(sed -n 's/^ExecStart=//p' "$service")
script=$(printf '%s\n' "$exec_line" | sed "s/^\/bin\/sh -c '\(.*\)' [^ ]*\$/\1/")
program=${exec_line##* }
check "the service runs the installed BAGHAUL ($program)" test "$program" = "$prefix/bin/BAGHAUL"
script=$(printf '%s' "$script" | sed 's/%%/%/g; s/\$\$/$/g; s/\\033/\\0033/g')
script=$(printf '%b' "$script")
cat >"$scratch/BAGHAUL" <<'STANDIN'
#!/bin/sh
printf '\033[2J\r\nBAGHAUL version 1.20  Copyright\r\n\r\nG0001003.200 - No change since last run.\r\n'
exit "${STANDIN_STATUS:-0}"
STANDIN
chmod +x "$scratch/BAGHAUL"
for status in 0 3; do
  STANDIN_STATUS=$status /bin/sh -c "$script" "$scratch/BAGHAUL" >"$scratch/journal" 2>&1
  got=$?
  check "the service ends with the run's status $status (got $got)" test "$got" -eq "$status"
  check "the journal gets the dated line, then plain lines: $(od -c "$scratch/journal" | head -n 5)" \
    sh -c 'head -n 1 "$1" | grep -Eqx -- "--- [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ---" &&
      test "$(tail -n +2 "$1")" = "$(printf "BAGHAUL version 1.20  Copyright\n\nG0001003.200 - No change since last run.")"' \
    sh "$scratch/journal"
done

# Two machines, two instances with a settings file each.
home=$scratch/home
mkdir -p "$home"
setup() { HOME=$home XDG_CONFIG_HOME= "$prefix/bin/baghaul-setup" "$@"; }
for machine in "$scratch/bbs one" "$scratch/bbs-two"; do
  setup --net 100 --node 5 --systemd "$machine" >"$scratch/out" 2>"$scratch/err"
  status=$?
  check "baghaul-setup --systemd $machine ends with status 0 (got $status; $(cat "$scratch/err"))" \
    test "$status" -eq 0
  case $machine in
    *one) instance=$(printf '%s' "$scratch" | sed 's|^/||; s|-|\\x2d|g; s|/|-|g')'-bbs\x20one' ;;
    *) instance=$(printf '%s' "$scratch" | sed 's|^/||; s|-|\\x2d|g; s|/|-|g')'-bbs\x2dtwo' ;;
  esac
  if command -v systemd-escape >/dev/null 2>&1; then
    check "the instance name is systemd-escape's ($instance)" \
      test "$instance" = "$(systemd-escape --path "$machine")"
  fi
  file=$home/.config/baghaul/$instance.env
  check "it says where it wrote the settings: $(cat "$scratch/err")" \
    grep -qF "wrote the settings of the systemd units to $file" "$scratch/err"
  check "it names the units to enable" grep -qF "systemctl --user enable --now 'baghaul@$instance.timer'" "$scratch/out"
  (set -a && . "$file" && test "$DOSROOT" = "$machine" && test "$COMSPEC" = "$prefix/libexec/baghaul/command") ||
    fail "$file names the machine and the installed interpreter: $(cat "$file")"
done
check "two machines, two settings files: $(ls "$home/.config/baghaul" | tr '\n' ' ')" \
  test "$(ls "$home/.config/baghaul" | wc -l)" -eq 2

# A settings file that holds other settings is kept, and the run says so.
file=$(ls "$home/.config/baghaul/"*two.env)
echo 'DOSROOT=/elsewhere' >"$file"
setup --systemd "$scratch/bbs-two" >/dev/null 2>"$scratch/err"
status=$?
check "other settings in the file: status 2 (got $status)" test "$status" -eq 2
check "and the file is left as it was: $(cat "$file")" test "$(cat "$file")" = 'DOSROOT=/elsewhere'
check "and it says why: $(cat "$scratch/err")" grep -q 'holds other settings' "$scratch/err"

finish
