// The block catalogue's sections, cut in their order and put together again.
#include <gtest/gtest.h>

#include <string>

#include "formats/catalogue_markers.hpp"

namespace {

// The markers with CR LF as the catalogue spells them (GBK).
const std::string k_industry = std::string(k_marker_industry) + "\r\n";
const std::string k_concept = std::string(k_marker_concept) + "\r\n";
const std::string k_region = std::string(k_marker_region) + "\r\n";
const std::string k_csrc = std::string(k_marker_csrc) + "\r\n";

// One catalogue and what cutting it must give. The three texts stand in the order of the sections,
// and a section that was not closed by its next marker line is expected as an empty text, even
// when lines follow its own marker.
struct SectionsCase {
  const char* what;
  std::string catalogue;
  // Markers met in their fixed order, each with something after its line. Concepts placed before
  // industries give 1: the industry marker counts, but no concept marker follows it. A marker line
  // that ends the catalogue does not count.
  int markers_found;
  const char* industries;
  const char* concepts;
  const char* regions;
};

TEST(CatalogueSections, CutsEachSectionUpToTheNextMarkerLineInOrder) {
  const SectionsCase cases[] = {
      {"all four", k_industry + "A=1\r\n" + k_concept + "B=2\r\n" + k_region + "C=3\r\n" + k_csrc + "D=4\r\n",
       4, "A=1\r\n", "B=2\r\n", "C=3\r\n"},
      {"text before the first marker line is no section",
       "[x]\r\nv=1\r\n" + k_industry + "A=1\r\n" + k_concept + k_region + k_csrc + "D\r\n", 4, "A=1\r\n", "",
       ""},
      {"nothing after the fourth marker line: regions unread",
       k_industry + "A\r\n" + k_concept + "B\r\n" + k_region + "C\r\n" + k_csrc, 3, "A\r\n", "B\r\n", ""},
      {"no region marker line", k_industry + "A\r\n" + k_concept + "B\r\n" + k_csrc + "D\r\n", 2, "A\r\n", "",
       ""},
      {"concepts before industries", k_concept + "B\r\n" + k_industry + "A\r\n", 1, "", "", ""},
      {"nothing after the industry marker line", "[x]\r\n" + k_industry, 0, "", "", ""},
      {"a marker without CR LF",
       std::string(k_marker_industry) + "A\r\n" + k_concept + k_region + k_csrc + "D", 0, "", "", ""},
      {"the industry marker line again ends the text taken",
       k_industry + "A\r\n" + k_industry + k_concept + "B\r\n" + k_region + k_csrc + "D\r\n", 1, "", "", ""},
      {"a marker twice right after itself", k_industry + k_industry + "A\r\n", 1, "", "", ""},
      // 0xB0 0x5B is one double-byte unit: its "[" begins no marker.
      {"a marker's bracket as the second byte of a unit", "\xb0" + k_industry + "A\r\n" + k_concept, 0, "",
       "", ""},
      {"empty", "", 0, "", "", ""},
  };
  for (const SectionsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CatalogueSections s = catalogue_sections(c.catalogue);
    EXPECT_EQ(s.markers_found, c.markers_found);
    EXPECT_EQ(s.text[0], c.industries);
    EXPECT_EQ(s.text[1], c.concepts);
    EXPECT_EQ(s.text[2], c.regions);
    // A section is read only once the marker after it has been found too, so section i needs i + 2
    // markers. With 3 found, industries (2) and concepts (3) are read and regions (4) are not.
    // This tells a section that is there but empty from one that was never closed, since both give
    // an empty text.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.read(i), c.markers_found >= i + 2) << i;
  }
}

// Sections put together and cut again come back as they were, the bytes of GBK names and
// empty sections and lines included.
TEST(CatalogueSections, SectionsPutTogetherAreCutBackTheSame) {
  // Each text is empty or ends in CR LF, so that the marker put after it starts on a line of its
  // own.
  const struct {
    std::string industries, concepts, regions;
  } cases[] = {
      {"\xd2\xf8\xd0\xd0=SH600000 SZ000001\r\n", "\xc8\xaf\xc9\xcc=SH600030\r\n",
       "\xc9\xcf\xba\xa3=SH600000\r\n"},
      {"", "", ""},
      {"A=1\r\n\r\nB=2\r\n", "", "C=3\r\n"},
      {"", "B=2\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.industries + "|" + c.concepts + "|" + c.regions);
    // The fourth text must not be empty here: the last marker counts only with something after it,
    // and the regions need all four markers.
    const Text catalogue = catalogue_text(c.industries, c.concepts, c.regions, "J=SH600000\r\n");
    const CatalogueSections s = catalogue_sections(catalogue);
    EXPECT_EQ(s.markers_found, 4);
    EXPECT_EQ(s.text[0], c.industries);
    EXPECT_EQ(s.text[1], c.concepts);
    EXPECT_EQ(s.text[2], c.regions);
    // Without a fourth section the regions are not read.
    EXPECT_EQ(catalogue_sections(catalogue_text(c.industries, c.concepts, c.regions, "")).markers_found, 3);
  }
  // Checks the exact bytes, marker order included. The round trip above would not notice a layout
  // that the joining and the cutting both got wrong in the same way.
  EXPECT_EQ(catalogue_text("A\r\n", "B\r\n", "C\r\n", "D\r\n"),
            k_industry + "A\r\n" + k_concept + "B\r\n" + k_region + "C\r\n" + k_csrc + "D\r\n");
}

}  // namespace
