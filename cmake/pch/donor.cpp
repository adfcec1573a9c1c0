// The unit of a target that only builds precompiled headers for others
// (cmake/Pelloquintar.cmake); it has nothing of its own.
