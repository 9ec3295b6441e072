#!/usr/bin/env python3
"""Writes the sample catalogue server's three files under this script's folder, at the
paths the server answers, so that the folder can be served as it is (zuraded_testserver
--root tests/data/catalogue). GBK with CR LF:

  platform/download/ABK/full.ABK   the block catalogue: [行业], [概念], [地域], [证监会行业]
  platform/fyb/ychpj/jgpjhz.xml    the rating list, one <line no=...> per security
  platform/fyb/zqsc/zttz.xml       the theme list, likewise

Run it again after editing the tables below; the outputs are committed.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# code, name, industry, region, concepts, rating, theme
SECURITIES = [
    ("SH600000", "浦发银行", "银行", "上海", ["上证50", "沪深300", "融资融券", "沪股通"], "增持", "金融改革"),
    ("SH600016", "民生银行", "银行", "北京", ["上证50", "沪深300", "融资融券", "沪股通"], "中性", "金融改革"),
    ("SH601398", "工商银行", "银行", "北京", ["央企", "上证50", "沪深300", "大金融"], "买入", "金融改革"),
    ("SH601988", "中国银行", "银行", "北京", ["央企", "上证50", "沪深300", "一带一路"], "增持", "一带一路"),
    ("SZ000001", "平安银行", "银行", "深圳", ["沪深300", "融资融券", "深股通", "互联网金融"], "买入", "金融科技"),
    ("SH600030", "中信证券", "证券", "深圳", ["央企", "上证50", "融资融券", "大金融"], "买入", "金融改革"),
    ("SZ000776", "广发证券", "证券", "广东", ["沪深300", "融资融券", "深股通", "互联网金融"], "增持", "金融科技"),
    ("SH601688", "华泰证券", "证券", "江苏", ["沪深300", "融资融券", "互联网金融"], "增持", "金融科技"),
    ("SH601318", "中国平安", "保险", "深圳", ["上证50", "沪深300", "大金融", "互联网金融"], "买入", "金融科技"),
    ("SH601628", "中国人寿", "保险", "北京", ["央企", "上证50", "大金融"], "中性", "金融改革"),
    ("SZ000002", "万科A", "房地产", "深圳", ["沪深300", "融资融券", "深股通"], "中性", "城镇化"),
    ("SH600048", "保利地产", "房地产", "广东", ["央企", "沪深300", "国企改革"], "增持", "城镇化"),
    ("SH600519", "贵州茅台", "酿酒", "贵州", ["上证50", "白酒", "消费升级", "沪股通"], "买入", "消费龙头"),
    ("SZ000858", "五粮液", "酿酒", "四川", ["沪深300", "白酒", "消费升级", "国企改革"], "买入", "消费龙头"),
    ("SZ000568", "泸州老窖", "酿酒", "四川", ["白酒", "消费升级", "国企改革"], "增持", "消费龙头"),
    ("SH600028", "中国石化", "石油", "北京", ["央企", "上证50", "国企改革"], "中性", "油气改革"),
    ("SH601857", "中国石油", "石油", "北京", ["央企", "上证50", "一带一路"], "减持", "油气改革"),
    ("SH601088", "中国神华", "煤炭", "北京", ["央企", "沪深300", "国企改革"], "增持", "能源安全"),
    ("SH601899", "紫金矿业", "有色金属", "福建", ["沪深300", "黄金", "一带一路"], "增持", "资源品"),
    ("SH600111", "北方稀土", "有色金属", "内蒙古", ["稀土永磁", "国企改革"], "中性", "资源品"),
    ("SH600019", "宝钢股份", "钢铁", "上海", ["央企", "沪深300", "国企改革"], "中性", "供给侧改革"),
    ("SZ000651", "格力电器", "家电", "广东", ["沪深300", "消费升级", "深股通"], "买入", "消费龙头"),
    ("SZ000333", "美的集团", "家电", "广东", ["沪深300", "消费升级", "物联网"], "买入", "消费龙头"),
    ("SH600690", "青岛海尔", "家电", "山东", ["沪深300", "物联网", "国企改革"], "增持", "物联网"),
    ("SH600104", "上汽集团", "汽车", "上海", ["沪深300", "新能源汽车", "国企改革"], "增持", "新能源"),
    ("SZ002594", "比亚迪", "汽车", "深圳", ["沪深300", "新能源汽车", "锂电池"], "买入", "新能源"),
    ("SH600276", "恒瑞医药", "医药", "江苏", ["上证50", "创新药", "沪股通"], "买入", "创新药"),
    ("SZ000538", "云南白药", "医药", "云南", ["沪深300", "中药", "国企改革"], "增持", "大健康"),
    ("SH600050", "中国联通", "通信", "北京", ["央企", "5G", "国企改革"], "中性", "数字经济"),
    ("SZ000063", "中兴通讯", "通信", "深圳", ["5G", "物联网", "一带一路"], "买入", "数字经济"),
    ("SZ002415", "海康威视", "电子", "浙江", ["人工智能", "物联网", "深股通"], "买入", "数字经济"),
    ("SZ000725", "京东方A", "电子", "北京", ["物联网", "国企改革"], "中性", "数字经济"),
    ("SH600900", "长江电力", "电力", "湖北", ["央企", "上证50"], "增持", "能源安全"),
    ("SH600011", "华能国际", "电力", "北京", ["央企", "国企改革"], "中性", "能源安全"),
    ("SH601668", "中国建筑", "建筑", "北京", ["央企", "上证50", "一带一路", "基建"], "买入", "基建投资"),
    ("SH601390", "中国中铁", "建筑", "北京", ["央企", "一带一路", "基建"], "增持", "基建投资"),
    ("SH600585", "海螺水泥", "建材", "安徽", ["沪深300", "基建"], "增持", "基建投资"),
    ("SZ000895", "双汇发展", "食品", "河南", ["沪深300", "消费升级"], "中性", "消费龙头"),
    ("SH600887", "伊利股份", "食品", "内蒙古", ["上证50", "消费升级", "沪股通"], "买入", "消费龙头"),
    ("SH601111", "中国国航", "航空", "北京", ["央企", "一带一路"], "中性", "出行复苏"),
    ("SH600029", "南方航空", "航空", "广东", ["央企", "一带一路"], "中性", "出行复苏"),
    ("SZ300059", "东方财富", "软件", "上海", ["创业板", "互联网金融", "深股通"], "买入", "金融科技"),
    ("SZ300750", "宁德时代", "电气设备", "福建", ["创业板", "锂电池", "新能源汽车"], "买入", "新能源"),
    ("SZ002230", "科大讯飞", "软件", "安徽", ["人工智能", "物联网"], "增持", "人工智能"),
    ("SH600570", "恒生电子", "软件", "浙江", ["互联网金融", "人工智能", "沪股通"], "增持", "金融科技"),
]

# The regulator's classification, which the update does not read.
CSRC = [
    ("J66货币金融服务", ["SH600000", "SH600016", "SH601398", "SH601988", "SZ000001"]),
    ("J67资本市场服务", ["SH600030", "SZ000776", "SH601688", "SZ300059"]),
    ("C15酒、饮料和精制茶制造业", ["SH600519", "SZ000858", "SZ000568"]),
    ("C38电气机械和器材制造业", ["SZ000651", "SZ000333", "SH600690", "SZ300750"]),
]


def grouped(key_index):
    groups = {}
    for row in SECURITIES:
        groups.setdefault(row[key_index], []).append(row[0])
    return groups


def catalogue():
    lines = ["[版本]", "20130104", "[行业]"]
    lines += [f"{name}={' '.join(codes)}" for name, codes in grouped(2).items()]
    lines.append("[概念]")
    concepts = {}
    for row in SECURITIES:
        for concept in row[4]:
            concepts.setdefault(concept, []).append(row[0])
    lines += [f"{name}={' '.join(codes)}" for name, codes in concepts.items()]
    lines.append("[地域]")
    lines += [f"{name}={' '.join(codes)}" for name, codes in grouped(3).items()]
    lines.append("[证监会行业]")
    lines += [f"{name}={' '.join(codes)}" for name, codes in CSRC]
    return "".join(line + "\r\n" for line in lines)


def xml_list(title, line_of):
    out = ['<?xml version="1.0" encoding="GBK"?>', f'<list name="{title}" date="20130104">']
    out += [line_of(no, row) for no, row in enumerate(SECURITIES, start=1)]
    out.append("</list>")
    return "".join(line + "\r\n" for line in out)


def rating_line(no, row):
    code, name, _, _, _, rating, _ = row
    return (f'<line no="{no}"><stk>{code}</stk><name>{name}</name>'
            f'<dat>20130104_{rating}</dat></line>')


def theme_line(no, row):
    code, name, industry, _, _, _, theme = row
    return (f'<line no="{no}"><stk>{code}</stk><dat col="2">{name}</dat>'
            f'<dat col="5">{industry}</dat><dat col="7">{theme}</dat></line>')


def write(path, text):
    target = os.path.join(HERE, *path.split("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(text.encode("gbk"))


if __name__ == "__main__":
    write("platform/download/ABK/full.ABK", catalogue())
    write("platform/fyb/ychpj/jgpjhz.xml", xml_list("机构评级汇总", rating_line))
    write("platform/fyb/zqsc/zttz.xml", xml_list("主题投资", theme_line))
