// Filled in with the FMC EEPROM decoding tests.
#include <gtest/gtest.h>
