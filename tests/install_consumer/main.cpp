#include <kitbase/Log.h>
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <kitbase/kitbase_version.h>
#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/GuiSystem.h>
#include <zelm/zelm_version.h>
#include <shapemath/Geometry.h>
#include <tesk/core/PointCloud.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

int main()
{
    const char* loaded = kitbase_library_version();
    if (std::strcmp(loaded, KITBASE_VERSION_STRING) != 0) {
        std::fprintf(stderr, "installed kitbase is %s, headers say %s\n", loaded, KITBASE_VERSION_STRING);
        return 1;
    }
    std::printf("kitbase %s\n", loaded);

    // The GUI library and its toolkit headers; a GUI system that never
    // started touches neither GL nor a display.
    {
        zelm::GuiSystem gui;
    }
    std::printf("zelm %s, array panels are \"%s\"\n", zelm_library_version(),
                zelm::ArrayPanel::WidgetTypeName.c_str());

    // One line through the installed logging library into a file of our own.
    char path[] = "/tmp/orvo_consumer_logXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    std::fclose(fdopen(fd, "w"));
    ulog::InstallHandler(std::make_shared<ulog::FileLogHandler>(path, utils::LogEntry::Debug));
    ulog::Fail("installed package logs", "consumer::Main");
    ulog::UninstallAllHandlers();

    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::remove(path);
    const std::string head = "[Error]     (";
    const std::string tail = ")  [consumer::Main]                   : installed package logs";
    if (line.compare(0, head.size(), head) != 0 || line.size() != head.size() + 19 + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        std::fprintf(stderr, "unexpected log line: '%s'\n", line.c_str());
        return 1;
    }
    std::printf("logged: %s\n", line.c_str());

    // The geometry libraries load their own dependencies (kitbase and each
    // other) from the installed folder, not from this program's search path.
    const float distance = geom::GetDistance(glm::vec3(3.0f, 4.0f, 5.0f), geom::Plane{});
    if (distance != 5.0f) {
        std::fprintf(stderr, "shapemath: distance to the plane z = 0 is %g, not 5\n", distance);
        return 1;
    }
    tesk::PointCloud cloud;
    cloud.Resize(2);
    glm::vec3* positions = cloud.GetPositions();
    positions[0] = glm::vec3(1.0f, 2.0f, 3.0f);
    positions[1] = glm::vec3(-1.0f, 0.0f, 0.5f);
    cloud.Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.0f)), std::nullopt);
    if (cloud.GetSize() != 2 || cloud.GetPositions()[1] != glm::vec3(-1.0f, 0.0f, 1.5f)) {
        std::fprintf(stderr, "tesk: translated cloud is wrong\n");
        return 1;
    }
    std::printf("shapemath and tesk loaded from the package\n");

    // The scanner library: a device object from a factory, no service needed;
    // the dispatcher's header compiles from the installed headers alone.
    {
        tav::api::QurenFactory factory;
        tav::api::PQuren device = factory.Create(tav::api::QurenDeviceType(2));
        if (!device || static_cast<int>(device->GetType()) != 2) {
            std::fprintf(stderr, "quren_api: the created device is wrong\n");
            return 1;
        }
        static_assert(sizeof(tav::api::QurenDispatcher) > 0, "the dispatcher is a complete type");
    }
    std::printf("quren_api loaded from the package\n");
    return 0;
}
