// Child program of the frame PLY tests: exports a frame under a file size
// limit of 1 KiB, which the file passes only when the writer flushes its
// buffer at close. Prints "result=" and the export's result.

#include <quren_api/QurenAPI/Frame.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    tav::api::Frame frame;
    frame.PointCloud.Resize(tav::api::QurenSize_<int>(20, 20));
    for (int i = 0; i < 400; ++i)
        frame.PointCloud.Data[i] = {static_cast<float>(i), 1.0f, 2.0f};

    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    const bool result = frame.SaveAsPly(argv[1], true, false, true, false, false, false, false, false, false, false);
    std::printf("result=%d\n", result ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
