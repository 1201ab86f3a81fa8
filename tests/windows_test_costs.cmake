# Read by CTest after the discovered tests: under Wine the straightforward
# lister of this test reads the user file one record at a time, minutes of
# it, so it starts first and the other tests run beside it.
set_tests_properties(ListerEquivalence.IndexedListerEqualsTheStraightforwardOneOnBigGroups PROPERTIES COST 10000)
