# Puts the page's files in SITE, and engine.js: the modules that CORES hold
# and the worker's scripts, as the body of one function, retrotextWorker(),
# whose source the page starts a worker from.
#   cmake -DCORES=a.js|b.js -DSITE=dir -DPAGE=a|b|... -DWORKER=a|b|... -P site.cmake
string(REPLACE "|" ";" CORES "${CORES}")
string(REPLACE "|" ";" PAGE "${PAGE}")
string(REPLACE "|" ";" WORKER "${WORKER}")
file(MAKE_DIRECTORY ${SITE})
file(COPY ${PAGE} DESTINATION ${SITE})
set(body "")
foreach(script IN LISTS CORES WORKER)
  file(READ ${script} text)
  string(APPEND body "\n${text}")
endforeach()
file(WRITE ${SITE}/engine.js
  "// Made by the build: the WebAssembly cores and the worker that runs one.\n"
  "function retrotextWorker() {\n${body}\n}\n")
