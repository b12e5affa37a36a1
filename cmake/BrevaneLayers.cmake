# The layer check: scripts/check-layers.py against cmake/layers.txt, one ctest entry a part. Both
# configure the tree in the same folder of their own (kept, so later runs are quick): they take turns.
find_program(BREVANE_LAYERS_PYTHON NAMES python3 REQUIRED)
foreach(part server console)
  add_test(NAME layers.${part}
           COMMAND ${BREVANE_LAYERS_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/check-layers.py --part ${part}
                   --source ${PROJECT_SOURCE_DIR} --graph-dir ${PROJECT_BINARY_DIR}/layers --cmake ${CMAKE_COMMAND})
  set_tests_properties(layers.${part} PROPERTIES RESOURCE_LOCK layers-graph)
  brevane_test_slots(layers.${part})
endforeach()

add_test(NAME layers.check COMMAND ${BREVANE_LAYERS_PYTHON} -B -m unittest discover -s ${PROJECT_SOURCE_DIR}/scripts/tests
         -p test_check_layers.py)
set_tests_properties(layers.check PROPERTIES ENVIRONMENT CMAKE_COMMAND=${CMAKE_COMMAND})
brevane_test_slots(layers.check)
