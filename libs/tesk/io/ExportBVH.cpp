#include <tesk/io/ExportBVH.h>

#include <tesk/core/Bone.h>
#include <tesk/core/Skeleton.h>
#include <tesk/core/SpaceDefinition.h>

#include <fstream>

namespace tesk {

namespace {

// Keeps the nesting depth; every line starts with one tab per level.
class BvhWriter
{
public:
    explicit BvhWriter(std::ostream& out) : m_out(out) {}

    void Line(const std::string& text) { m_out << std::string(m_depth, '\t') << text << "\n"; }
    void Raw(const std::string& text) { m_out << text; }

    void Open()
    {
        Line("{");
        ++m_depth;
    }

    void Close()
    {
        --m_depth;
        Line("}");
    }

    void Offset(const glm::vec3& offset) { Line("OFFSET " + utils::Vec3ToString(offset, " ")); }

    void Joint(const Bone& bone)
    {
        Line("JOINT " + bone.GetName());
        Open();
        const Bone* parent = bone.GetParent();
        Offset(parent ? parent->GetTail() - parent->GetHead() : glm::vec3(0.0f));
        Line("CHANNELS 0");
        const std::vector<Bone*> children = bone.GetChildren();
        for (const Bone* child : children)
            Joint(*child);
        if (children.empty()) {
            Line("End Site");
            Open();
            Offset(bone.GetTail() - bone.GetHead());
            Close();
        }
        Close();
        Raw("\n");
    }

private:
    std::ostream& m_out;
    int m_depth = 0;
};

} // namespace

bool ExportBVH(const std::string& path, const Skeleton& skeleton)
{
    std::ofstream file(path);
    if (!file.is_open())
        return false;

    BvhWriter writer(file);
    writer.Raw("HIERARCHY\n");
    writer.Line("ROOT root");
    writer.Open();
    writer.Offset(skeleton.rootTransform.GetPosition());
    writer.Line("CHANNELS 0");
    for (const Bone* bone : skeleton.GetRootBones())
        writer.Joint(*bone);
    writer.Close();
    writer.Raw("MOTION \nFrames: 0\nFrame Time: 0.0");
    writer.Raw("\n");

    // A full disk or a vanished device shows only as a failed stream; a file
    // cut short must not be reported as written.
    file.close();
    return !file.fail();
}

} // namespace tesk
