; The installer's own texts, Simplified Chinese beside English. The pages' standard texts come
; from the Modern UI's language files; these are the ones of zuraded. $R1 and $R2 in a text
; are the details the product gave (a file name, a size, a character).

!macro ZR_TEXT name chinese english
  LangString ${name} ${LANG_SIMPCHINESE} "${chinese}"
  LangString ${name} ${LANG_ENGLISH} "${english}"
!macroend

!insertmacro ZR_TEXT welcome_text \
  "本程序把 zuraded 插件安装到行情终端的文件夹中。插件在终端里自动下载资金流向数据，只以一个托盘图标出现。$\r$\n$\r$\n安装前请先关闭终端。安装程序会先检查终端的版本是否适用，不适用时不会复制任何文件。$\r$\n$\r$\n终端原有的五个板块列表和点播配置.ini 会在第一次安装时备份，卸载时可以恢复。" \
  "This installs the zuraded plug-in into the folder of your stock-market terminal. Inside the terminal it downloads the money-flow data by itself and shows only a tray icon.$\r$\n$\r$\nPlease close the terminal first. Setup checks that your terminal's version is the one zuraded is made for, and copies nothing if it is not.$\r$\n$\r$\nThe terminal's five block lists and 点播配置.ini are backed up at the first installation, and can be put back when zuraded is removed."
!insertmacro ZR_TEXT dir_title "选择终端的文件夹" "Choose the terminal's folder"
!insertmacro ZR_TEXT dir_subtitle "插件必须放在终端程序所在的文件夹中。" "The plug-in goes into the folder that holds the terminal's program."
!insertmacro ZR_TEXT dir_top \
  "请选择行情终端的安装文件夹，也就是终端程序（和 KVT_StockBrowser.dll）所在的文件夹。$\r$\n$\r$\n点“下一步”时，安装程序会检查这个终端是否是 zuraded 适用的版本。" \
  "Choose the folder where your stock-market terminal is installed: the folder that holds the terminal's program (and KVT_StockBrowser.dll).$\r$\n$\r$\nWhen you click Next, Setup checks that this terminal's version is the one zuraded is made for."
!insertmacro ZR_TEXT dir_box "终端的文件夹" "The terminal's folder"

!insertmacro ZR_TEXT host_not_for \
  "这个终端的版本不是 zuraded 适用的版本：" \
  "This terminal's version is not the one zuraded is made for: "
!insertmacro ZR_TEXT host_sentinel \
  "文件夹中有 $R1，这个文件只出现在终端的其他版本中。" \
  "the folder holds $R1, a file that only other versions of the terminal have."
!insertmacro ZR_TEXT host_size \
  "$R2 字节的 KVT_StockBrowser.dll 才是适用的版本，这里的是 $R1 字节。" \
  "zuraded is made for the KVT_StockBrowser.dll of $R2 bytes; this one has $R1 bytes."
!insertmacro ZR_TEXT host_missing \
  "这个文件夹中没有 KVT_StockBrowser.dll，看来不是终端的文件夹。请选择终端程序所在的文件夹。" \
  "there is no KVT_StockBrowser.dll in this folder, so it does not look like the terminal's folder. Choose the folder that holds the terminal's program."
; Follows a reason directly (the English one after a space).
!insertmacro ZR_TEXT host_nothing_copied "没有复制任何文件。" " Nothing was copied."
!insertmacro ZR_TEXT no_folder \
  "文件夹“$INSTDIR”不存在。请选择终端程序所在的文件夹。" \
  "The folder $\"$INSTDIR$\" does not exist. Choose the folder that holds the terminal's program."
!insertmacro ZR_TEXT no_answer \
  "无法运行安装程序自带的检查（zuraded.exe：$R1）。" \
  "Setup could not run its own check (zuraded.exe: $R1)."

!insertmacro ZR_TEXT running \
  "终端正在运行（$R1 正在被使用，无法替换）。$\r$\n$\r$\n请退出终端，然后点“重试”。" \
  "The terminal is running ($R1 is in use and cannot be replaced).$\r$\n$\r$\nPlease close the terminal, then click Retry."
!insertmacro ZR_TEXT running_silent \
  "终端正在运行（$R1 正在被使用，无法替换）。请退出终端后再安装。" \
  "The terminal is running ($R1 is in use and cannot be replaced). Close the terminal, then install again."
!insertmacro ZR_TEXT needs_admin \
  "这个文件夹需要管理员权限才能写入。$\r$\n$\r$\n点“确定”以管理员身份继续安装，点“取消”另选文件夹。" \
  "Writing into this folder needs administrator rights.$\r$\n$\r$\nClick OK to go on as administrator, or Cancel to choose another folder."
!insertmacro ZR_TEXT cannot_write \
  "无法写入文件夹“$INSTDIR”。请以管理员身份运行安装程序，或者另选文件夹。" \
  "Setup cannot write into $\"$INSTDIR$\". Run Setup as administrator, or choose another folder."

!insertmacro ZR_TEXT servers_title "服务器" "Servers"
!insertmacro ZR_TEXT servers_subtitle "插件从哪里下载数据。" "Where the plug-in downloads its data from."
!insertmacro ZR_TEXT servers_intro \
  "地址写成“主机名”或“主机名:端口”，例如 data.example.com 或 192.168.1.10:8080。请用英文输入法输入。" \
  "Write each address as a host name, optionally with :port, for example data.example.com or 192.168.1.10:8080."
!insertmacro ZR_TEXT feed_label "资金流向数据服务器：" "Money-flow data server:"
!insertmacro ZR_TEXT catalogue_label "板块目录服务器（自定义板块）：" "Block catalogue server (custom blocks):"
!insertmacro ZR_TEXT proxy_label "数据下载的 HTTP 代理（可不填，不填则直接连接）：" "HTTP proxy for the data downloads (optional; empty: connect directly):"
!insertmacro ZR_TEXT servers_fix "请先改正上面标红的地址。" "Please correct the addresses marked in red first."

!insertmacro ZR_TEXT addr_empty_host "冒号前面缺少主机名。" "There is no host name before the colon."
!insertmacro ZR_TEXT addr_url "只填主机名，不要加 http://。" "Give the host name alone, without http://."
!insertmacro ZR_TEXT addr_fullwidth_colon \
  "其中的冒号是中文输入法的全角冒号“：”，请换成英文冒号“:”。" \
  "It has a full-width colon (from a Chinese input method); type the colon ':' with an English keyboard."
!insertmacro ZR_TEXT addr_fullwidth_digit \
  "其中有全角数字（中文输入法输入的），请换成英文的 0-9。" \
  "It has full-width digits (from a Chinese input method); type 0-9 with an English keyboard."
!insertmacro ZR_TEXT addr_space "地址中不能有空格。" "An address cannot hold a space."
!insertmacro ZR_TEXT addr_not_ascii \
  "地址中有中文或其他字符；只能用英文字母、数字、点和连字符。" \
  "It has a Chinese or other character; only letters, digits, dots and hyphens are allowed."
!insertmacro ZR_TEXT addr_bad_character \
  "地址中不能有“$R1”；只能用英文字母、数字、点和连字符。" \
  "An address cannot hold $\"$R1$\"; only letters, digits, dots and hyphens are allowed."
!insertmacro ZR_TEXT addr_no_port "冒号后面缺少端口号（例如 :8080）。" "The port number is missing after the colon (for example :8080)."
!insertmacro ZR_TEXT addr_bad_port "端口号只能是数字。" "The port must be a number."
!insertmacro ZR_TEXT addr_port_range "端口号应在 1 到 65535 之间。" "The port must be from 1 to 65535."
!insertmacro ZR_TEXT addr_refused "这个地址不能使用。" "This address cannot be used."
!insertmacro ZR_TEXT refused_option \
  "$R2 的值“$R3”不能使用：" \
  "The value $\"$R3$\" of $R2 cannot be used: "

!insertmacro ZR_TEXT backup_done "已备份终端原有的板块列表和点播配置.ini。" "Backed up the terminal's block lists and 点播配置.ini."
!insertmacro ZR_TEXT shortcut_check "检查安装" "Check the installation"
!insertmacro ZR_TEXT shortcut_uninstall "卸载 zuraded" "Remove zuraded"
!insertmacro ZR_TEXT finish_text \
  "zuraded 已安装到“$INSTDIR”。$\r$\n$\r$\n启动终端后，托盘中会出现“FZQ处理器”图标；右键单击它可以打开或关闭数据下载。$\r$\n$\r$\n收不到数据时，请在开始菜单的 zuraded 中运行“检查安装”。" \
  "zuraded is installed in $\"$INSTDIR$\".$\r$\n$\r$\nStart the terminal: the tray icon $\"FZQ处理器$\" appears; right-click it to switch the data download on or off.$\r$\n$\r$\nIf no data arrives, run $\"Check the installation$\" from zuraded in the Start menu."

!insertmacro ZR_TEXT un_running \
  "终端正在运行（$R1 正在被使用，无法删除）。$\r$\n$\r$\n请退出终端，然后点“重试”。" \
  "The terminal is running ($R1 is in use and cannot be removed).$\r$\n$\r$\nPlease close the terminal, then click Retry."
!insertmacro ZR_TEXT un_restore \
  "要把五个板块列表（行业、概念、地域、评级、主题）和点播配置.ini 恢复成安装 zuraded 之前的样子吗？$\r$\n$\r$\n选“否”则保留插件更新后的板块列表。" \
  "Put the five block lists (industries, concepts, regions, ratings, themes) and 点播配置.ini back as they were before zuraded was installed?$\r$\n$\r$\nChoose No to keep the block lists as the plug-in last updated them."
!insertmacro ZR_TEXT un_remove_ini \
  "要同时删除 zuraded.ini（服务器地址等设置）吗？$\r$\n$\r$\n选“否”则保留，以后重新安装时沿用。" \
  "Remove zuraded.ini too (the server addresses and other settings)?$\r$\n$\r$\nChoose No to keep it for a later installation."
!insertmacro ZR_TEXT un_remove_log \
  "要删除插件的日志文件“$R1”吗？" \
  "Remove the plug-in's log file $\"$R1$\"?"
!insertmacro ZR_TEXT un_kept_data \
  "终端的数据文件（data 文件夹中的 DAT 文件）都保留原样。" \
  "The terminal's data files (the DAT files in its data folder) are kept as they are."
