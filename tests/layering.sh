#!/usr/bin/env bash
# Fails when a folder includes what the layout forbids it to depend on.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0

forbid() { # folder, pattern, reason
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "$2" "$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "layering: $1 must not $3:"
    echo "$hits"
    status=1
  fi
}

forbid platform '#include [<"](engine|database|hublink|console)/' 'include other subsystems'
forbid platform '#include <Qt(Sql|Widgets|Gui)' 'use QtSql, QtGui or QtWidgets'
forbid console/log '#include [<"](engine|database|hublink)/|#include [<"]console/[^l]' 'include anything above the platform'
forbid console/log '#include <Qt(Sql|Widgets|Gui)' 'use QtSql, QtGui or QtWidgets'
forbid hublink/codec '#include [<"](engine|database|console)/|#include [<"]hublink/[^c]' 'include anything above the platform'
forbid engine '#include [<"]database/|#include [<"]console/[^l]|#include [<"]hublink/[^c]' 'include the database, console or link (only the log ring and the packet codec)'
forbid engine '#include <(Qt(Sql|Widgets|Gui)|QSql|QWidget|QTcp)' 'link QtSql, QtWidgets or sockets'
forbid database '#include [<"](hublink|console)/[^l]' 'include the hub link or console'
forbid database 'SELECT (DISTINCT )?\*' 'select every column: a statement lists the columns it reads'
forbid hublink '#include [<"](engine|database)/' 'include the engine or database'

[ $status -eq 0 ] && echo "layering: ok"
exit $status
