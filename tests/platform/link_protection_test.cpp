// The protection of links in shared directories, as the program's own walk along a chain of
// links applies it: who may follow a link, by the owners of the link and of its directory, the
// directory's sticky and world-writable bits, and the user who follows it.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/link_protection.h"
#include "support/case_name.h"

namespace {

constexpr std::uint32_t root = 0;
constexpr std::uint32_t alice = 1001;
constexpr std::uint32_t bob = 1002;

struct Decision {
    const char* name;
    bool protectedLinks;
    std::uint32_t linkOwner;
    std::uint32_t directoryOwner;
    std::uint32_t directoryMode;
    std::uint32_t user;
    bool followed;
};

class LinkProtection : public testing::TestWithParam<Decision> {};

TEST_P(LinkProtection, FollowsAsTheSystemWould) {
    const Decision& decision = GetParam();
    EXPECT_EQ(mayFollowLink(decision.protectedLinks,
                            {decision.linkOwner, decision.directoryOwner, decision.directoryMode},
                            decision.user),
              decision.followed);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, LinkProtection,
    testing::Values(
        // A sticky directory that all may write, as /tmp.
        Decision{"OthersLinkInTmpIsRefused", true, bob, root, 01777, alice, false},
        Decision{"OthersLinkInTmpIsRefusedToTheSuperuser", true, bob, root, 01777, root, false},
        Decision{"OwnLinkInTmpIsFollowed", true, alice, root, 01777, alice, true},
        Decision{"LinkOfTheDirectorysOwnerIsFollowed", true, root, root, 01777, alice, true},
        Decision{"LinkOfTheDirectorysOwnerWhoIsNotTheSuperuser", true, bob, bob, 01777, alice,
                 true},
        Decision{"TheDirectorysOwnerFollowsNoOtherLink", true, alice, bob, 01777, bob, false},
        Decision{"StickyAndWritableByAllWithOtherBits", true, bob, root, 01773, alice, false},
        // Either bit missing: the directory is not shared so.
        Decision{"NotSticky", true, bob, root, 00777, alice, true},
        Decision{"StickyButNotWritableByAll", true, bob, root, 01775, alice, true},
        Decision{"StickyWritableByTheGroupOnly", true, bob, root, 01770, alice, true},
        // Without the system's protection every link is followed.
        Decision{"UnprotectedOthersLinkInTmp", false, bob, root, 01777, alice, true}),
    caseName);

}  // namespace
