// Frame-data blocks are the control service's: the part table, every part's
// offset and size, the map sizes and the frame information JSON are its word.
// The input is the block image as mapped; it is decoded from the bytes
// themselves, without kernel objects, into a fresh frame and into one frame
// reused across inputs (as a device's getter reuses the caller's frame).
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads every element a map claims to hold, so that ASan sees a short array.
template <typename T>
unsigned Touch(const tav::api::Mat2D<T>& map)
{
    if (map.ElementCount != static_cast<std::size_t>(map.Size.Width) * static_cast<std::size_t>(map.Size.Height))
        std::abort();
    const auto* bytes = reinterpret_cast<const unsigned char*>(map.Data);
    unsigned sum = 0;
    for (std::size_t i = 0; bytes && i < map.ElementCount * sizeof(T); i += 7)
        sum += bytes[i];
    return sum;
}

unsigned TouchAll(const tav::api::Frame& frame)
{
    return Touch(frame.PointCloud) + Touch(frame.NormalMap) + Touch(frame.DepthMap) + Touch(frame.ConfidenceMap) +
           Touch(frame.EventMap) + Touch(frame.Texture) + Touch(frame.TextureRGB) + Touch(frame.ColorCameraImage) +
           static_cast<unsigned>(frame.CustomMessage.size() + frame.Info.MarkerDots.RecognizedMarkerDots.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto reused = std::make_shared<tav::api::Frame>();
    auto fresh = std::make_shared<tav::api::Frame>();
    const tav::interprocess2::FrameBlockView view{data, size};
    volatile unsigned sum = 0;
    for (std::shared_ptr<tav::api::Frame>* frame : {&fresh, &reused})
    {
        try
        {
            tav::api::ApiFrameConsumerIPC::DecodeFrameBlock(view, *frame);
        }
        catch (const Json::LogicError&)
        {
            // A member of the wrong type: passed to the caller by design.
        }
        sum = sum + TouchAll(**frame);
    }
    return 0;
}
