// The viewer program: prepares its log and folders, starts the framework with
// the embedded look, imports what the command line names and runs frames until
// the window closes. An exception derived from std::exception ends it with
// exit code 1 after the objects of the run are gone; it is logged as critical.
#include <OrvoViewer/CommandLine.h>
#include <OrvoViewer/Folders.h>
#include <OrvoViewer/Look.h>
#include <OrvoViewer/OrvoViewer.h>

#include <orvo/core/Orvo.h>

#include <kitbase/Log.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string VersionText(const utils::Version& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

void Run(int argc, char** argv)
{
    const std::string executableFolder = orvo_viewer::ExecutableFolder();
    const std::string dataFolder = orvo_viewer::DataFolder();

    std::filesystem::create_directories(dataFolder + "/logs/");
    std::shared_ptr<ulog::LogHandler> logFile =
        std::make_shared<ulog::FileLogHandler>(dataFolder + "logs/last_run.log", utils::LogEntry::Type::Debug);
    ulog::InstallHandler(logFile);
    ulog::Info(std::string("Running OrvoViewer version ") + orvo_viewer::VERSION, "");

    const CommandLine commandLine(argc, argv);
    orvo::SetAssetDirectory(executableFolder + "assets");
    const std::string intermediateDirectory = dataFolder + "intermediate/";
    orvo::SetIntermediateDirectory(intermediateDirectory);
    // A failed start was logged by the framework; the next call throws, which
    // ends the program through the handler below.
    orvo::Initialize(orvo_viewer::PreparedLook());
    orvo::InstallLogger();
    ulog::Info("Using ORVO library of version " + VersionText(orvo::GetVersion()), "");

    OrvoViewer viewer(intermediateDirectory);
    if (commandLine.HasOption("load-test-models"))
        viewer.LoadTestModels(executableFolder);
    if (!commandLine.positional.empty())
        viewer.ImportFiles(commandLine.positional);

    while (orvo::IsOpen())
        viewer.Update();
    orvo::Terminate();
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        ulog::Crash(e.what(), "OrvoViewer");
        return 1;
    }
    return 0;
}
