# Puts the page's files in SITE, and engine.js: the module that CORE holds
# and the worker's scripts, as the body of one function, retrotextWorker(),
# whose source the page starts a worker from.
#   cmake -DCORE=core.js -DSITE=dir -DPAGE=a|b|... -DWORKER=a|b|... -P site.cmake
string(REPLACE "|" ";" PAGE "${PAGE}")
string(REPLACE "|" ";" WORKER "${WORKER}")
file(MAKE_DIRECTORY ${SITE})
file(COPY ${PAGE} DESTINATION ${SITE})
file(READ ${CORE} body)
foreach(script IN LISTS WORKER)
  file(READ ${script} text)
  string(APPEND body "\n${text}")
endforeach()
file(WRITE ${SITE}/engine.js
  "// Made by the build: the WebAssembly core and the worker that runs it.\n"
  "function retrotextWorker() {\n${body}\n}\n")
