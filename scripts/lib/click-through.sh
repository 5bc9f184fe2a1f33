# Clicking through a simulated installation on a private X display, a
# screenshot of every page. Sourced by the demo scripts, which set:
#   work  a temporary folder,  out  the folder for the PNGs,
#   program_pid  the program started in the background (emptied once it ended).

# The id of the visible window whose title holds the text; waits up to 30 s.
window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# Everything on the screen, cut to the windows on it.
shot() {
  sleep 0.7
  import -window root "$work/screen.png"
  convert "$work/screen.png" -trim +repage "$out/$1.png"
  echo "  $out/$1.png"
}

press() {
  xdotool windowfocus --sync "$1" key "$2"
  sleep 0.7
}

# The program has just been started with --simulate and no mode: answer the
# question with Install and walk the wizard to its end.
click_through_simulated_install() {
  local question wizard confirm
  question=$(window "What's Up")
  shot 1-whats-up
  press "$question" Return # Install, the default button
  wizard=$(window "MOXI Install Wizard")
  shot 2-welcome
  press "$wizard" Return # Next
  shot 3-licence
  press "$wizard" Return # Next: both folders are detected
  shot 4-directories
  press "$wizard" Return # Next asks first
  confirm=$(window "Continue Installation")
  shot 5-continue-installation
  press "$confirm" Return # Yes: the simulated installation runs
  shot 6-installation-log
  press "$wizard" Return # Finish
}

# Waits for the program to end and says how it ended.
await_program_end() {
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  echo "The program ended with status $status (255 is its normal end)."
}
