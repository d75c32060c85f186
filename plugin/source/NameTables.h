// The plug-in's two name tables: the 13 customer-service privileges (bit
// index to name) and the 6 problem types of a question (numbered from 1).
// Texts are GBK. Constant data: any thread.
#pragma once

#include <string>

const int kPrivilegeCount = 13;
const int kProblemTypeCount = 6;

// Privilege indexes the plug-in tests.
enum PrivilegeIndex {
  PRIV_ADMIN = 0,
  PRIV_LEADER = 1,
  PRIV_ADD_GM = 2,
  PRIV_RESET_PASSWORD = 3,
  PRIV_CONTROL_MAX_COUNT = 4,
  PRIV_PUNISH = 5,
  PRIV_CONTROL_REST = 6,
  PRIV_QUERY_QUEUE = 7,
  PRIV_STATISTIC = 8,
  PRIV_PRETREAT = 9,
  PRIV_AUTO_ACCEPT = 10,
  PRIV_CONTROL_SETTINGS = 11,
  PRIV_REPLY = 12,
};

// The name of privilege `index`, or null outside 0 to 12.
const char* PrivilegeName(int index);
// The name of problem type `type` (1 to 6), or null.
const char* ProblemTypeName(int type);
// The name, or "类型：%d" with the number for a type without one.
std::string ProblemTypeText(int type);
