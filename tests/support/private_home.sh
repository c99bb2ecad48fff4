# Sourced by the test scripts: the private session the test executables get from
# private_home.cpp, for a script and everything it starts. HOME, the XDG folders, the desktop
# folder and the runtime folder under the given folder, and D-Bus addresses that lead nowhere:
# no test reads or writes the real user's configuration, log or desktop, hands files to a
# running Reelmorph, notifies the real desktop or holds off the machine's sleep.
#   use_private_home FOLDER
use_private_home() {
  export HOME=$1
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$HOME/run"
  mkdir -p "$XDG_CONFIG_HOME" "$HOME/Desktop" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # $HOME is expanded by the reader.
  # shellcheck disable=SC2016
  printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-session-bus"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-system-bus"
  export LANG=${LANG:-C.UTF-8}
  # The caller's desktop picks no platform theme.
  unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
}
