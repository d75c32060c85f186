/*
 * Bounds-checked lookups in two constant name arrays, the privileges counted from 0 and the
 * problem types from 1, with a numbered text as substitute for an unknown type.
 */
#include "NameTables.h"

#include <cstdio>

namespace {

const char* const kPrivilegeNames[kPrivilegeCount] = {
    "管理员权限",   "组长权限",         "增加GM帐号",      "重置密码",       "AO_opControlMaxCount",
    "惩罚",         "控制员工休息状态", "AO_opQueryQueue", "AO_opStatistic", "AO_opPretreat",
    "自动接入",     "控制设置权限",     "AO_opReply",
};

const char* const kProblemTypeNames[kProblemTypeCount] = {
    "充值问题", "帐号问题", "人物卡住问题", "邮件欺诈问题", "在线违规问题", "装备找回",
};

}  // namespace

const char* PrivilegeName(int index) {
  return index >= 0 && index < kPrivilegeCount ? kPrivilegeNames[index] : nullptr;
}

const char* ProblemTypeName(int type) {
  return type >= 1 && type <= kProblemTypeCount ? kProblemTypeNames[type - 1] : nullptr;
}

std::string ProblemTypeText(int type) {
  if (const char* name = ProblemTypeName(type)) return name;
  char text[32];
  // The longest number, -2147483648, has 11 characters, so prefix and closing zero fit in 32
  // bytes.
  std::snprintf(text, sizeof(text), "类型：%d", type);
  return text;
}
