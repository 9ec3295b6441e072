"""cmake/version.cmake, run as the build runs it, on a git checkout of its own: the version
text names the commit (and .dirty when tracked files differ from it), and the fourth number
of the version resource counts the commits, so that each new commit makes a build that
Explorer tells apart. Outside a git checkout the version is the project's alone, build 0.

Environment (set by tests/package/CMakeLists.txt): ZR_SOURCE_DIR, ZR_BUILD_DIR.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["ZR_SOURCE_DIR"]
BUILD_DIR = os.environ["ZR_BUILD_DIR"]
SCRIPT = os.path.join(SOURCE_DIR, "cmake", "version.cmake")


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True,
                          env=dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@localhost",
                                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@localhost")).stdout.strip()


class VersionScript(unittest.TestCase):
    def setUp(self):
        os.makedirs(os.path.join(BUILD_DIR, "test-tmp"), exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="version-", dir=os.path.join(BUILD_DIR, "test-tmp"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.source = os.path.join(self.tmp, "source")
        self.output = os.path.join(self.tmp, "generated")
        os.makedirs(self.source)

    def version(self, version="2.3.4"):
        """(version text, the four numbers) that the script writes for the source folder."""
        subprocess.run(["cmake", "-DSOURCE_DIR=" + self.source, "-DOUTPUT_DIR=" + self.output,
                        "-DVERSION=" + version, "-P", SCRIPT], check=True, capture_output=True)
        with open(os.path.join(self.output, "zuraded_version.h")) as f:
            header = f.read()
        with open(os.path.join(self.output, "version.txt")) as f:
            text = f.read()
        quoted = re.search(r'#define ZURADED_VERSION "([^"]*)"', header).group(1)
        self.assertEqual(text, quoted + "\n")
        numbers = re.search(r"#define ZURADED_VERSION_NUMBERS (\S+)", header).group(1)
        return quoted, tuple(int(n) for n in numbers.split(","))

    def commit(self, name):
        with open(os.path.join(self.source, name), "w") as f:
            f.write(name)
        git(self.source, "add", name)
        git(self.source, "commit", "-q", "-m", name)
        return git(self.source, "rev-parse", "--short=7", "HEAD")

    def test_outside_a_checkout_the_version_is_the_projects_with_build_0(self):
        self.assertEqual(self.version(), ("2.3.4", (2, 3, 4, 0)))
        self.assertEqual(self.version("1.2"), ("1.2", (1, 2, 0, 0)))

    def test_each_commit_counts_one_more_build(self):
        if shutil.which("git") is None:
            self.skipTest("git is not installed")
        git(self.source, "init", "-q")
        first = self.commit("a")
        self.assertEqual(self.version(), ("2.3.4+" + first, (2, 3, 4, 1)))
        second = self.commit("b")
        self.assertEqual(self.version(), ("2.3.4+" + second, (2, 3, 4, 2)))
        third = self.commit("c")
        self.assertEqual(self.version(), ("2.3.4+" + third, (2, 3, 4, 3)))
        # A change to a tracked file marks the text; the number stays the commit's.
        with open(os.path.join(self.source, "a"), "w") as f:
            f.write("changed")
        self.assertEqual(self.version(), ("2.3.4+%s.dirty" % third, (2, 3, 4, 3)))


if __name__ == "__main__":
    unittest.main()
