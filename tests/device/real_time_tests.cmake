# Read by ctest after the discovered tests of this folder are known.
set_tests_properties(InputOnEmulatorTest.TypedTextArrivesOneReportEvery40Milliseconds
                     PROPERTIES RUN_SERIAL TRUE)
set_tests_properties(LinkFaultsOnEmulatorTest.ADeviceThatStopsReadingBlocksTheAppForOneWriteLimitOnly
                     PROPERTIES RUN_SERIAL TRUE)
