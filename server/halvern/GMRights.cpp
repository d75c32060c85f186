/*
 * Decides which rights a command needs and whether a session's rights cover it. parseRights turns
 * the "&" list into a set, findRightRule picks the command's row from kRules, and rightsAllow
 * looks for one of that row's keys in the set. The table is constant and checked while compiling,
 * so a row out of order, doubled or without a key stops the build.
 */
#include "GMRights.h"

#include "CmdTable.h"
#include "KestroCommand.h"

using namespace Cmd::Kestro;

namespace {

// The closing nullptr of each list is what ends the loop in rightsAllow; without it the loop would
// run past the array.
constexpr const char* kGmCommand[] = {"rungmop", "mailsystem", nullptr};
constexpr const char* kRedeemMail[] = {"redeemmail", nullptr};
constexpr const char* kPunish[] = {"punishplayer", "punish", "startautopunish", nullptr};
constexpr const char* kReportPunish[] = {"player_report", "punish", nullptr};
constexpr const char* kNotice[] = {"normalnotice", "fullscreennotice", "sendnotice", "delnotice", "delallnotice",
	nullptr};
constexpr const char* kImportantNotice[] = {"importantnotice", "serverstopnotice", "sendnotice", "delnotice",
	"delallnotice", nullptr};

// A new row goes at its place by cmd and para, not at the end.
constexpr GMRightRule kRules[] = {
	{CMD_KESTRO, PARA_PUNISH_KESTRO, "惩罚", kPunish},
	{CMD_KESTRO, PARA_BROADCAST_KESTRO, "公告", kNotice},
	{CMD_KESTRO, PARA_EXEC_COMMAND_KESTRO, "GM指令", kGmCommand},
	{CMD_KESTRO, PARA_IMPORTANCE_BROADCAST_KESTRO, "重要公告或停机公告", kImportantNotice},
	{CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO, "举报惩罚", kReportPunish},
	{CMD_KESTRO, PARA_ZONE_REDEEM, "补偿邮件", kRedeemMail},
};

constexpr std::size_t kCount = sizeof(kRules) / sizeof(kRules[0]);

constexpr bool eachWithAKey()
{
	// A rule without a key would make rightsAllow refuse its command to everyone.
	for (const GMRightRule& r : kRules)
		if (r.keys == nullptr || r.keys[0] == nullptr)
			return false;
	return true;
}
static_assert(sortedByCmd(kRules), "rules sorted by cmd and para, each once");
static_assert(eachWithAKey(), "each rule with a key");

}  // namespace

const GMRightRule* findRightRule(BYTE cmd, BYTE para)
{
	return findByCmd(kRules, cmd, para);
}

const GMRightRule* rightRules(std::size_t& count)
{
	count = kCount;
	return kRules;
}

bool rightsAllow(const GMRightRule& rule, const std::set<std::string>& rights)
{
	for (const char* const* k = rule.keys; *k; ++k)
		if (rights.count(*k))
			return true;
	return false;
}

std::set<std::string> parseRights(const std::string& privlist)
{
	std::set<std::string> out;
	std::size_t from = 0;
	while (from <= privlist.size())
	{
		const std::size_t amp = privlist.find('&', from);
		const std::size_t end = amp == std::string::npos ? privlist.size() : amp;
		// In "a&&b" the second round has from and end both at 2 and adds nothing; the third starts
		// at 3 and adds "b".
		if (end > from)
			out.insert(privlist.substr(from, end - from));
		if (amp == std::string::npos)
			break;
		from = amp + 1;
	}
	return out;
}
