#!/usr/bin/env bash
# Fails when a folder includes what the layout forbids it to depend on.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0

forbid() { # folder, pattern, reason[, a subfolder left out]
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' ${4:+--exclude-dir="$4"} "$2" "$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "layering: $1 must not $3:"
    echo "$hits"
    status=1
  fi
}

forbid platform '#include [<"](log|engine|database|hublink|console)/' 'include other subsystems'
forbid platform '#include <Qt(Sql|Widgets|Gui)' 'use QtSql, QtGui or QtWidgets'
forbid log '#include [<"](engine|database|hublink|console)/' 'include anything above the platform'
forbid log '#include <Qt(Sql|Widgets|Gui)' 'use QtSql, QtGui or QtWidgets'
# The log files and their backups (console/log) are the program's own: the layers below
# log through the ring in log/ and include nothing of console/.
forbid console/log '#include [<"](engine|database|hublink)/|#include [<"]console/[^l]' 'include anything above the log ring'
forbid console/log '#include <Qt(Sql|Widgets|Gui)' 'use QtSql, QtGui or QtWidgets'
forbid hublink/codec '#include [<"](engine|database|console)/|#include [<"]hublink/[^c]' 'include anything above the platform'
forbid engine '#include [<"](database|console)/|#include [<"]hublink/[^c]' 'include the database, console or link (only the log ring and the packet codec)'
forbid engine '#include <(Qt(Sql|Widgets|Gui)|QSql|QWidget|QTcp)' 'link QtSql, QtWidgets or sockets'
forbid database '#include [<"](hublink|console)/' 'include the hub link or console'
forbid database 'SELECT (DISTINCT )?\*' 'select every column: a statement lists the columns it reads'
forbid hublink '#include [<"](engine|database|console)/' 'include the engine, database or console'
widgets='#include <(Qt(Widgets|Gui)|Q(Widget|Application|GuiApplication|MainWindow|Dialog|Label|PushButton|LineEdit|ListWidget|TableWidget|TabWidget|Menu|MenuBar|Action|GroupBox|MessageBox|Frame|Font|Color|Pixmap|Image|Icon|Cursor|KeyEvent|CloseEvent|Painter)\b)'
forbid hublink "$widgets" 'use QtWidgets or QtGui outside its windows (hublink/windows)' windows
forbid console/services "$widgets" 'use QtWidgets or QtGui (the services are headless; the windows show them)'
forbid console/services '#include [<"]console/[^ls]' 'include the windows above them'

[ $status -eq 0 ] && echo "layering: ok"
exit $status
