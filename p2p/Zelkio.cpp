// The shared library holds no code of its own: it is assembled from the static libraries of its
// folders (see CMakeLists.txt), which the tests also link directly.
