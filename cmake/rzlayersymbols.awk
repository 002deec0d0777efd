# The layer check by symbol, run by the layer_symbols test (RzLayers.cmake):
#   awk -v nm=NM [-v cxxfilt=C++FILT] [-v strict=1] -f rzlayersymbols.awk LIST
# LIST holds tab-separated records written at generation time:
#   floor    <name> <floors it sees, space-separated> <folders, ;-separated>
#   system   <name> <game systems it sees, space-separated>
#   library  <target> <floor> <game system or empty> <archive> <include dirs, ;-separated>
# Reads every archive with nm and prints, per pair of libraries, the names one
# uses that only a library of a floor it does not see defines, and the include
# directories that lie in such a floor. Game systems that use a name defined
# only above them in the game's order are reported, and count as failures
# with strict=1. Exits 1 on a failure, 2 when a library cannot be read.
BEGIN {
  FS = "\t"
}

$1 == "floor" {
  floorSees[$2] = " " $2 " " $3 " "
  n = split($4, folders, ";")
  for (i = 1; i <= n; i++) {
    folderFloor[folders[i]] = $2
  }
  next
}

$1 == "system" {
  systemSees[$2] = " " $2 " " $3 " "
  next
}

$1 == "library" {
  libraryCount++
  library[libraryCount] = $2
  libraryFloor[$2] = $3
  librarySystem[$2] = $4
  libraryArchive[$2] = $5
  libraryIncludes[$2] = $6
  next
}

# <path> without "." and "name/.." steps.
function normalize(path,    parts, count, kept, depth, i, result) {
  count = split(path, parts, "/")
  depth = 0
  for (i = 1; i <= count; i++) {
    if (parts[i] == "" || parts[i] == ".") {
      continue
    }
    if (parts[i] == ".." && depth > 0 && kept[depth] != "..") {
      depth--
    } else {
      kept[++depth] = parts[i]
    }
  }
  result = ""
  for (i = 1; i <= depth; i++) {
    result = result "/" kept[i]
  }
  return substr(path, 1, 1) == "/" ? result : substr(result, 2)
}

# The floor whose folder holds <path> most closely, or "".
function floorOfPath(path,    folder, best, bestLength) {
  path = normalize(path)
  best = ""
  bestLength = 0
  for (folder in folderFloor) {
    if ((path == folder || index(path, folder "/") == 1) && length(folder) > bestLength) {
      best = folderFloor[folder]
      bestLength = length(folder)
    }
  }
  return best
}

function demangle(name,    command, line) {
  if (cxxfilt == "") {
    return name
  }
  command = cxxfilt " '" name "'"
  line = name
  command | getline line
  close(command)
  return line
}

# Lists one archive: records the names it defines and the ones it uses.
function readArchive(target,    archive, command, line, field, count, type, name) {
  archive = libraryArchive[target]
  if (system("test -r '" archive "'") != 0) {
    print "layers: " target ": no archive " archive " (build the project first)"
    unreadable = 1
    return
  }
  command = nm " -P '" archive "' 2>/dev/null"
  while ((command | getline line) > 0) {
    count = split(line, field, " ")
    if (count < 2) {
      continue
    }
    name = field[1]
    type = field[2]
    if (type == "U") {
      if (!((target, name) in uses)) {
        uses[target, name] = 1
        usedNames[target] = usedNames[target] " " name
      }
    } else if (type ~ /^[TDBRVWCGS]$/) {
      definers[name] = definers[name] " " target
    }
  }
  close(command)
}

# Adds <name> to the report of <key>, keeping a count and the first three.
function note(table, key, name) {
  if (!(key in table)) {
    table[key] = 0
  }
  table[key]++
  if (table[key] <= 3) {
    examples[key] = examples[key] (table[key] > 1 ? ", " : "") demangle(name)
  }
}

END {
  for (i = 1; i <= libraryCount; i++) {
    readArchive(library[i])
  }
  if (unreadable) {
    exit 2
  }

  for (i = 1; i <= libraryCount; i++) {
    target = library[i]
    floor = libraryFloor[target]
    ownSystem = librarySystem[target]

    n = split(libraryIncludes[target], dirs, ";")
    for (j = 1; j <= n; j++) {
      other = floorOfPath(dirs[j])
      if (other != "" && index(floorSees[floor], " " other " ") == 0) {
        print "layers: " target " (" floor ") includes headers from " dirs[j] " (" other ")" | "sort"
        failures++
      }
    }

    m = split(usedNames[target], names, " ")
    for (j = 1; j <= m; j++) {
      name = names[j]
      if (!(name in definers)) {
        continue
      }
      k = split(definers[name], owners, " ")
      floorOk = 0
      orderOk = 0
      for (o = 1; o <= k; o++) {
        owner = owners[o]
        if (index(floorSees[floor], " " libraryFloor[owner] " ") != 0) {
          floorOk = 1
        }
        if (ownSystem == "" || librarySystem[owner] == "" ||
            index(systemSees[ownSystem], " " librarySystem[owner] " ") != 0) {
          orderOk = 1
        }
      }
      if (!floorOk) {
        note(floorPairs, target " (" floor ")" SUBSEP owners[1] " (" libraryFloor[owners[1]] ")", name)
      } else if (!orderOk) {
        note(orderPairs, ownSystem " -> " librarySystem[owners[1]], name)
      }
    }
  }

  for (key in floorPairs) {
    split(key, pair, SUBSEP)
    print "layers: " pair[1] " uses " floorPairs[key] " name(s) of " pair[2] ": " examples[key] \
          (floorPairs[key] > 3 ? ", ..." : "") | "sort"
    failures++
  }
  close("sort")
  for (key in orderPairs) {
    print "game order: " key ", " orderPairs[key] " name(s): " examples[key] \
          (orderPairs[key] > 3 ? ", ..." : "") | "sort"
    orderFailures++
  }
  close("sort")

  print "layers: " libraryCount " libraries read; " (failures + 0) " uses of a floor not seen"
  if (orderFailures > 0) {
    print "game order: " orderFailures " pairs of systems where one uses a name defined above it" \
          (strict ? "" : " (reported only; RZ_LAYERS_GAME_ORDER_STRICT=ON fails on them)")
  } else {
    print "game order: no system uses a name defined above it"
  }
  if (failures > 0 || (strict && orderFailures > 0)) {
    exit 1
  }
}
