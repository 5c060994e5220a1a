# Run at build time, as cmake -P: fills doc/retrotext.1.in in with the
# version and its date and with what the option table gives, as the program
# VALUES_PROGRAM prints it, into OUTPUT.
execute_process(COMMAND "${VALUES_PROGRAM}" OUTPUT_VARIABLE values COMMAND_ERROR_IS_FATAL ANY)
cmake_language(EVAL CODE "${values}")
configure_file("${SOURCE}" "${OUTPUT}" @ONLY)
