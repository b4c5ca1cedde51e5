// A framework program that the window-placement tests start twice: it runs
// frames until the stop file appears, then terminates.
//   orvo_window_probe <intermediate> <stop file>
#include <orvo/core/Orvo.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
    orvo::SetIntermediateDirectory(argv[1]);
    if (!orvo::Initialize())
        return 3;
    const std::string stop = argv[2];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (orvo::IsOpen() && !std::filesystem::exists(stop) && std::chrono::steady_clock::now() < end) {
        orvo::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    orvo::Terminate();
    return 0;
}
