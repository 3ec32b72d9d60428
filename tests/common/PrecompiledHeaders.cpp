// The translation unit of the two targets that build the test programs' shared precompiled headers
// (cmake/Vistrel.cmake, VISTREL_TEST_PCH). The headers themselves are named there; this file adds
// nothing to them, and no program links its object.
