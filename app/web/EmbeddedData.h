#pragma once
// The designer data built into the page, so that it needs no file system: made from assets/
// by stage.cmake (MODE=source). The JSON files as they are; the pictures and sounds empty,
// since the page loads those itself and the loader only checks that they exist.

#include <cstddef>

struct EmbeddedFile {
    const char* path; // "/assets/scene.json"
    const char* data;
    std::size_t size;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
