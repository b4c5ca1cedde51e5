/*
 * Tests that resource ids are filed into a tree of InspectorNode by their slash-separated names.
 * Each test builds a fresh ResourceFolderTree through Insert and Remove, then inspects it through
 * Find, Search, GetRoot and the nodes' own fields. The table cases compare one location's children
 * and held id after a step list. Other tests cover the parent and full paths, case-folding search
 * order, and the fresh flags that Insert sets and ClearFresh resets. A seeded random run compares
 * the tree against a map of registered paths after every step.
 */
#include <orvo/gui/detail/ResourceFolderTree.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using orvo::ResourceId;
using orvo::detail::InspectorNode;
using orvo::detail::ResourceFolderTree;

// What a location lists, as the inspector shows it: a folder as its full path
// and '/', a resource as its full path and the id it reports when picked.
std::vector<std::string> Listing(const InspectorNode& location)
{
    // Walks children in the map's own order, so the expected vectors below also check the
    // byte-wise sort, e.g. "Mesh" before "mesh".
    std::vector<std::string> items;
    for (const auto& entry : location.children) {
        const InspectorNode& child = entry.second;
        items.push_back(child.IsFolder() ? child.GetFullPath() + "/"
                                         : child.GetFullPath() + " = " + child.id.ToString());
    }
    return items;
}

// One scripted operation: insert calls Insert, otherwise Remove is called and its result must
// equal removed.
struct Step
{
    bool insert;
    ResourceId id;
    bool removed = false; // what Remove reports
};

// One table row, where what labels the trace, location is passed to Find, and listing and
// locationId are what that node must show.
struct TreeCase
{
    std::string what;
    std::vector<Step> steps;
    std::string location; // a name reaching the listed node
    std::vector<std::string> listing;
    std::string locationId = ""; // ToString of the id the listed node holds
};

// Takes the type first so rows read like the text form "T:a", while ResourceId's constructor takes
// the name first.
ResourceId Id(const std::string& type, const std::string& name)
{
    return ResourceId(name, type);
}

Step Add(const std::string& type, const std::string& name)
{
    return {true, Id(type, name)};
}

Step Del(const std::string& type, const std::string& name, bool removed)
{
    return {false, Id(type, name), removed};
}

TEST(ResourceFolderTreeTest, PathRulesAndRemoval)
{
    // The held id keeps its spelling while paths are normalised, e.g. "a//b/" lands at node a/b,
    // which Find("/a/") lists as "a/b = T:a//b/". Inserting into an occupied node replaces its id,
    // so the later "U:/" wins at the root.
    const std::vector<TreeCase> cases = {
        {"leading, trailing and doubled slashes reach one node",
         {Add("T", "/a"), Add("T", "a/"), Add("T", "a//")}, "", {"a = T:a//"}},
        {"all spellings find that node", {Add("T", "a//b/")}, "/a/", {"a/b = T:a//b/"}},
        {"an empty name reaches the root and lists nothing", {Add("T", ""), Add("U", "/")}, "", {}, "U:/"},
        {"same name, two types: one item, the last inserted id",
         {Add("T", "m"), Add("U", "m")}, "", {"m = U:m"}},
        {"removing the other type removes nothing", {Add("T", "m"), Add("U", "m"), Del("T", "m", false)}, "",
         {"m = U:m"}},
        {"removing the held type empties the root",
         {Add("T", "m"), Add("U", "m"), Del("U", "m", true)}, "", {}},
        {"a node with children is a folder whatever it holds", {Add("T", "a"), Add("T", "a/b")}, "", {"a/"}},
        {"and keeps that id below the folder", {Add("T", "a"), Add("T", "a/b")}, "a", {"a/b = T:a/b"}, "T:a"},
        {"removing 'a/b' leaves 'a' pickable", {Add("T", "a"), Add("T", "a/b"), Del("T", "a/b", true)}, "",
         {"a = T:a"}},
        {"removing 'a' first leaves the folder without its id",
         {Add("T", "a"), Add("T", "a/b"), Del("T", "a", true)}, "a", {"a/b = T:a/b"}, ""},
        {"emptied folders are erased on the way up",
         {Add("T", "x/y/z"), Add("T", "m"), Del("T", "x/y/z", true)}, "", {"m = T:m"}},
        {"a sibling keeps its folder", {Add("T", "x/y/z"), Add("T", "x/w"), Del("T", "x/y/z", true)}, "x",
         {"x/w = T:x/w"}},
        {"an unknown name removes nothing", {Add("T", "x/y"), Del("T", "x/q", false), Del("T", "q", false)}, "x",
         {"x/y = T:x/y"}},
        {"another spelling is another resource", {Add("T", "x/y"), Del("T", "x//y", false)}, "x",
         {"x/y = T:x/y"}},
        {"a folder's own name is not its child's", {Add("T", "x/y"), Del("T", "x", false)}, "", {"x/"}},
        {"an empty name is removed from the root", {Add("T", ""), Add("T", "a"), Del("T", "", true)}, "",
         {"a = T:a"}},
        {"children sort by bytes", {Add("T", "scans/b"), Add("T", "mesh"), Add("T", "Mesh"), Add("T", "scans/a")},
         "", {"Mesh = T:Mesh", "mesh = T:mesh", "scans/"}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceFolderTree tree;
        for (const Step& step : c.steps) {
            // Insert's result is not checked. Only Remove reports whether anything was taken out.
            if (step.insert)
                tree.Insert(step.id);
            else
                EXPECT_EQ(tree.Remove(step.id), step.removed) << step.id.ToString();
        }
        // A null result stops the whole test, not only this case, since ASSERT returns from the
        // TEST body.
        const InspectorNode* location = tree.Find(c.location);
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(Listing(*location), c.listing);
        // A default ResourceId stands for "holds nothing" and is mapped to "", matching the
        // default locationId.
        EXPECT_EQ(location->id == ResourceId() ? "" : location->id.ToString(),
                  c.locationId);
    }
}

TEST(ResourceFolderTreeTest, PathsAndLabels)
{
    ResourceFolderTree tree;
    tree.Insert(Id("T", "x/y/z"));
    // Parent paths end in '/' except at the top, where both the root and "x" give "".
    const struct
    {
        std::string name;
        std::string parentPath;
        std::string fullPath;
    } rows[] = {{"", "", ""}, {"x", "", "x"}, {"x/y", "x/", "x/y"}, {"/x//y/z", "x/y/", "x/y/z"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Find normalises slashes, so "/x//y/z" reaches the same node as "x/y/z".
        const InspectorNode* node = tree.Find(row.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetParentPath(), row.parentPath);
        EXPECT_EQ(node->GetFullPath(), row.fullPath);
    }
    // Unknown names give null, and so does a name reaching below a leaf.
    EXPECT_EQ(tree.Find("x/q"), nullptr);
    EXPECT_EQ(tree.Find("x/y/z/w"), nullptr);
}

TEST(ResourceFolderTreeTest, SearchIgnoresAsciiCaseInPreOrder)
{
    ResourceFolderTree tree;
    // Folders are nodes too, so "scans" can itself be a hit.
    for (const char* name : {"scans/a", "scans/Scan1", "mesh", "old/SCANNER", "scan", "raw/\xC3\x89SCAN"})
        tree.Insert(Id("T", name));
    const struct
    {
        std::string query;
        std::vector<std::string> hits;
    } rows[] = {
        {"SCAN", {"old/SCANNER", "raw/\xC3\x89SCAN", "scan", "scans", "scans/Scan1"}},
        {"scans", {"scans"}},
        {"s/a", {}}, // own names only, not full paths
        {"1", {"scans/Scan1"}},
        {"\xC3\xA9", {}},   // only ASCII letters fold
        {"\xC3\x89", {"raw/\xC3\x89SCAN"}},
        {"nothing", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        std::vector<std::string> hits;
        for (const InspectorNode* node : tree.Search(row.query))
            hits.push_back(node->GetFullPath());
        EXPECT_EQ(hits, row.hits);
    }
}

TEST(ResourceFolderTreeTest, FreshFlagsFollowInsertsUntilCleared)
{
    ResourceFolderTree tree;
    for (const char* name : {"scans/a", "scans/b", "mesh"})
        tree.Insert(Id("T", name));
    auto freshOnes = [&tree] {
        std::vector<std::string> fresh;
        // Probes a fixed set of names and skips those Find does not reach, such as "scans/c"
        // before it is inserted.
        for (const char* name : {"", "mesh", "scans", "scans/a", "scans/b", "scans/c"}) {
            const InspectorNode* node = tree.Find(name);
            if (node && node->fresh)
                fresh.push_back(name);
        }
        return fresh;
    };
    // Insert marks the new node and every ancestor up to the root, so both leaves, their folder
    // and the root are fresh.
    EXPECT_EQ(freshOnes(), (std::vector<std::string>{"", "mesh", "scans", "scans/a", "scans/b"}));
    tree.ClearFresh();
    EXPECT_EQ(freshOnes(), std::vector<std::string>{});
    tree.Insert(Id("T", "scans/c"));
    // Only the new leaf's own chain is marked, so the sibling "scans/a" stays cleared.
    EXPECT_EQ(freshOnes(), (std::vector<std::string>{"", "scans", "scans/c"}));
    tree.ClearFresh();
    EXPECT_EQ(freshOnes(), std::vector<std::string>{});
    // A replaced resource is inserted again and blinks again.
    tree.Insert(Id("T", "mesh"));
    EXPECT_EQ(freshOnes(), (std::vector<std::string>{"", "mesh"}));
    // A removal marks nothing.
    tree.ClearFresh();
    tree.Remove(Id("T", "scans/c"));
    EXPECT_EQ(freshOnes(), std::vector<std::string>{});
}

// The tree against the set of registered names: every node stands for a
// prefix of a registered name's components and every such prefix has a node;
// a node holds exactly the id registered under its path.
void ExpectTreeMatches(const InspectorNode& node, const std::string& path,
                       const std::map<std::string, ResourceId>& registered, std::set<std::string>& seen)
{
    for (const auto& entry : node.children) {
        const InspectorNode& child = entry.second;
        // Each child must point back to its owner and be keyed by its own name.
        ASSERT_EQ(child.parent, &node);
        ASSERT_EQ(child.name, entry.first);
        const std::string childPath = path.empty() ? child.name : path + "/" + child.name;
        ASSERT_EQ(child.GetFullPath(), childPath);
        seen.insert(childPath);
        const auto found = registered.find(childPath);
        ASSERT_EQ(child.id, found == registered.end() ? ResourceId() : found->second) << childPath;
        ExpectTreeMatches(child, childPath, registered, seen);
    }
}

TEST(ResourceFolderTreeTest, RandomInsertsAndRemovalsKeepTheTreeEqualToTheRegisteredPaths)
{
    // The fixed seed makes every sequence reproducible from the number printed on failure.
    std::mt19937 random(48);
    const std::vector<std::string> letters = {"a", "b", "c"};
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Gives least slashes plus 0 to 2 extra: pick(3)/2 is 1 only when the first draw is 2, and
    // then the second draw sets the extra count.
    auto slashes = [&](int least) { return std::string(static_cast<size_t>(least + pick(3) / 2 * pick(3)), '/'); };

    for (int sequence = 0; sequence < 10000; ++sequence) {
        ResourceFolderTree tree;
        // Registered ids by their path (components joined by single slashes).
        std::map<std::string, ResourceId> registered;
        for (int step = 0; step < 24; ++step) {
            // One to three components from a, b and c, so paths collide often and folders are
            // shared between names.
            std::vector<std::string> components(static_cast<size_t>(1 + pick(3)));
            std::string path;
            for (std::string& component : components) {
                component = letters[static_cast<size_t>(pick(3))];
                path += (path.empty() ? "" : "/") + component;
            }
            // Each path has one type, so a shared node only comes from re-adding.
            const std::string type = "T" + std::to_string(path.size() % 2);
            const auto held = registered.find(path);
            const bool insert = pick(2) == 0;
            if (insert) {
                // A registered path is inserted again with its stored id, so the tree only ever
                // sees one spelling per path.
                ResourceId id = held != registered.end() ? held->second : ResourceId();
                if (!id.IsValid()) {
                    std::string name = slashes(0);
                    for (size_t i = 0; i < components.size(); ++i)
                        name += components[i] + slashes(i + 1 < components.size() ? 1 : 0);
                    id = ResourceId(name, type);
                }
                tree.Insert(id);
                registered[path] = id;
            } else if (held != registered.end()) {
                ASSERT_TRUE(tree.Remove(held->second));
                registered.erase(held);
            } else {
                // The joined spelling is not registered, so Remove must report false and change
                // nothing.
                ASSERT_FALSE(tree.Remove(ResourceId(path, type)));
            }

            std::set<std::string> seen;
            ExpectTreeMatches(tree.GetRoot(), "", registered, seen);
            std::set<std::string> prefixes;
            for (const auto& entry : registered) {
                // Adds every prefix ending before a slash, e.g. "a/b/c" adds "a" and "a/b", and
                // then the full path.
                for (size_t end = entry.first.find('/'); end != std::string::npos; end = entry.first.find('/', end + 1))
                    prefixes.insert(entry.first.substr(0, end));
                prefixes.insert(entry.first);
                // Find with the spelled name, slashes and all, must reach the node holding that
                // exact id.
                const InspectorNode* node = tree.Find(entry.second.name);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->id, entry.second);
            }
            // Equal sets mean no emptied folder was left behind after removals and no needed node
            // is missing.
            ASSERT_EQ(seen, prefixes) << "sequence " << sequence << " step " << step;
            // Stops the test after a fatal failure inside ExpectTreeMatches, which only aborted
            // that helper.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
