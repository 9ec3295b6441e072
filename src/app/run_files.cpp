// The run directory's files, named once and told apart.
#include "app/run_files.hpp"

#include <iterator>

#include "base/disk_temps.hpp"

namespace {

// The name after `folder` + "\", or nothing when the path is not directly in it.
bool name_in(std::string_view relative, std::string_view folder, std::string_view& name) {
  if (relative.size() <= folder.size() + 1 || relative.substr(0, folder.size()) != folder ||
      relative[folder.size()] != '\\')
    return false;
  name = relative.substr(folder.size() + 1);
  return name.find('\\') == std::string_view::npos;
}

}  // namespace

RunFile run_file_kind(std::string_view relative) {
  RunFile file;
  for (const RunFileName& n : k_run_file_names) {
    if (relative == n.relative) {
      file.kind = n.kind;
      for (std::size_t i = 0; i < std::size(k_block_list_files); ++i) {
        if (relative == k_block_list_files[i]) file.index = i;
      }
      for (std::size_t i = 0; i < std::size(k_daystat_folders); ++i) {
        if (relative == k_daystat_folders[i]) file.index = i;
      }
      return file;
    }
  }
  std::string_view name;
  for (std::size_t i = 0; i < std::size(k_daystat_folders); ++i) {
    if (!name_in(relative, k_daystat_folders[i], name)) continue;
    file.index = i;
    const std::string_view backup = k_daystat_backup_suffix;
    if (parse_daystat_path(relative)) {
      file.kind = RunFileKind::daystat_file;
    } else if (relative.size() > backup.size() &&
               relative.substr(relative.size() - backup.size()) == backup &&
               parse_daystat_path(relative.substr(0, relative.size() - backup.size()))) {
      file.kind = RunFileKind::daystat_backup;
      file.target = Text(relative.substr(0, relative.size() - backup.size()));
    } else {
      file.kind = RunFileKind::daystat_other;
    }
    return file;
  }
  if (name_in(relative, k_block_list_folder, name)) {
    const std::size_t folder = std::string_view(k_block_list_folder).size() + 1;
    for (std::size_t i = 0; i < std::size(k_block_list_files); ++i) {
      const std::string_view list = std::string_view(k_block_list_files[i]).substr(folder);
      if (disk_temp_process(name, list) > 0) {
        file.kind = RunFileKind::block_list_temporary;
        file.index = i;
        file.target = k_block_list_files[i];
        return file;
      }
    }
  }
  return file;
}

bool run_file_is_host_data(RunFileKind kind) {
  switch (kind) {
    case RunFileKind::daystat_folder:
    case RunFileKind::daystat_file:
    case RunFileKind::daystat_backup:
    case RunFileKind::daystat_other:
    case RunFileKind::block_list_folder:
    case RunFileKind::block_list_file:
    case RunFileKind::block_list_temporary:
      return true;
    default:
      return false;
  }
}
