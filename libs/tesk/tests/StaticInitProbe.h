#pragma once

#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <string>

// What the probe library's static initialisers saw of tesk while it loaded.
struct StaticInitProbeValues
{
    std::string positions;
    std::string normals;
    std::string colors;
    std::string uvs;
    std::string intensities;
    uint32_t invalidIndex = 0;
    glm::vec3 cameraForward{0.0f};
    tesk::Color3f crimson;
    tesk::Color3f builtAtLoad;
    // Where the probe library finds tesk's exported objects.
    const std::string* normalsObject = nullptr;
    const glm::vec3* cameraUpObject = nullptr;
};

__attribute__((visibility("default"))) StaticInitProbeValues GetStaticInitProbeValues();
