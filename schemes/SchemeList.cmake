# Every scheme source file, in registry order. Static initialisers run in
# link order, so this order is the order in which the schemes register and
# are listed. Add a file at its place in the registry's list; files that do
# not exist yet are skipped.
set(NANDALG_SCHEME_SOURCES
  badblock/BBMgr_None.cpp
  badblock/BBMgr_Skip.cpp
  badblock/BBMgr_Qualcomm.cpp
  badblock/BBMgr_Skip_Atmel_Largepage.cpp
  badblock/BBMgr_Skip_With_3ByteECC.cpp
)
