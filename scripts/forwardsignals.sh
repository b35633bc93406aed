# Sourced by the scripts that wait on a child: run_forwarding CMD... runs CMD
# in the background, passes TERM and INT on to it and sets `status` to its
# exit status once it has ended.
run_forwarding() {
  "$@" &
  child=$!
  forward() { kill -"$1" "$child" 2>/dev/null; }
  trap 'forward TERM' TERM
  trap 'forward INT' INT
  while true; do
    wait "$child"
    status=$?
    # wait returns early when a trapped signal arrives; go on until the child ends
    kill -0 "$child" 2>/dev/null || break
  done
}
