# Tests of the Chromium engine: its parts on their own, the process helpers, and the engine against the
# installed chromium-headless-shell (those skip themselves when it is missing).
pelto_test(chromium_unit_tests SOURCES chromium_unit_test.cpp DEPS pelto_engine_chromium)
pelto_test(chromium_process_tests SOURCES chromium_process_test.cpp DEPS pelto_engine_chromium)
pelto_test(chromium_engine_tests SOURCES chromium_engine_test.cpp DEPS pelto_engine_chromium LABELS chromium)
pelto_test(chromium_script_tests SOURCES chromium_script_test.cpp DEPS pelto_engine_chromium)
