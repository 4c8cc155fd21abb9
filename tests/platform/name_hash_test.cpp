// nameHash: the 16 hexadecimal digits of the 64-bit FNV-1a hash of a name. A later run finds
// the temporary files and locks of an earlier one by these digits, so they must be the same in
// every run and on every system: the published FNV-1a values, bytes above 0x7F taken as they
// are, whether `char` is signed or not.
#include <gtest/gtest.h>

#include <string>

#include "platform/name_hash.h"

namespace {

struct HashCase {
    std::string name;
    std::string digits;
};

TEST(NameHash, IsTheFnv1aHashOfTheNameInSixteenLowerCaseDigits) {
    const HashCase cases[] = {
        {"", "cbf29ce484222325"},       {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"}, {"zem3.db", "fea71b398e2ef554"},
        {"\xFF", "af64724c8602eb6e"},   {"\xE9t\xE9.db", "40b8fad5ff06ed09"},
    };
    for (const HashCase& hash : cases) {
        SCOPED_TRACE(testing::PrintToString(hash.name));
        EXPECT_EQ(nameHash(hash.name), hash.digits);
    }
}

}  // namespace
