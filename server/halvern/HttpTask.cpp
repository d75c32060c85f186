#include "HttpTask.h"

#include <cstring>
#include <vector>

#include "GMDatabase.h"
#include "HalvernText.h"
#include "IPContainer.h"
#include "MD5.h"
#include "Ostrel.h"
#include "zDBConnPool.h"
#include "zLogger.h"
#include "zProperties.h"
#include "zRegex.h"
#include "zString.h"
#include "zTime.h"

namespace {

const char ACCOUNT_TABLE[] = "gm_account";

const char* const ACCOUNT_PATTERNS[] = {
	"^[a-z][0-9a-z_]{2,46}[0-9a-z]$",
	"^_[a-zA-Z][a-zA-Z0-9_]{4,46}[a-zA-Z0-9]$",
};
const char PASSWORD_PATTERN[] = "^[a-z0-9_]{6,16}$";

const char MASK[] = "******";

// The whole value matches (a line break never does: the match must cover it
// all, not one line of it).
bool wholeMatch(const char* pattern, const std::string& value)
{
	zRegex re;
	if (!re.compile(pattern) || !re.match(value.c_str()))
		return false;
	std::string whole;
	return re.getSub(whole, 0) == value;
}

bool isSecretKey(std::string key)
{
	Ostrel::url_decode(key);
	Ostrel::to_lower(key);
	return key == "password" || key == "newpassword";
}

// Rows of gm_account as the statements read and write them.
#pragma pack(push, 1)
struct AccountRow
{
	char gm_user_name[51];
	char gm_password[33];
	char regtime[20];
	char lastupdtime[20];
};
struct PasswordRow
{
	char gm_password[33];
};
struct TimesRow
{
	char regtime[20];
	char lastupdtime[20];
};
#pragma pack(pop)

const dbCol accountCols[] = {
	{"gm_user_name", zDBConnPool::DB_STR, 51},
	{"gm_password", zDBConnPool::DB_STR, 33},
	{"regtime", zDBConnPool::DB_STR, 20},
	{"lastupdtime", zDBConnPool::DB_STR, 20},
	{nullptr, 0, 0},
};
const dbCol passwordCols[] = {
	{"gm_password", zDBConnPool::DB_STR, 33},
	{nullptr, 0, 0},
};
const dbCol timesCols[] = {
	{"regtime", zDBConnPool::DB_STR, 20},
	{"lastupdtime", zDBConnPool::DB_STR, 20},
	{nullptr, 0, 0},
};

std::string hexMD5(const std::string& text)
{
	std::string md5;
	MD5_string(text.c_str(), md5);
	return md5;
}

std::string nowText()
{
	static zDateFormat formatter;
	std::string buf;
	return formatter.format("%Y-%m-%d %H:%M:%S", zClock::secs(), buf);
}

std::string accountCondition(const halvern::DBHandle& h, const std::string& account)
{
	return "gm_user_name=" + h.quote(account);
}

}  // namespace

HttpTask::HttpTask(zHttpTaskPool* pool, int sock, const struct sockaddr_in* addr) : zHttpTask(pool, sock, addr)
{
}

int HttpTask::httpCore()
{
	std::vector<char> buf(MAX_REQUEST + 1, '\0');
	const int n = pSocket->recvToBuf_NoPoll(buf.data(), MAX_REQUEST);
	if (n == 0)
		return 0;
	if (n < 0)
		return -1;
	// Every byte read, a NUL too: a parameter holding one is refused, not cut.
	const std::string request(buf.data(), static_cast<size_t>(n));
	Ostrel::logger->debug("%s, %s", getIP(), Ostrel::escapeControl(maskPasswords(request)).c_str());

	std::string text;
	const int code = parseURLData(request, text);
	const std::string answer = reply(code, text);
	Ostrel::logger->debug("%s", answer.c_str());
	if (!sendCmd(answer.data(), static_cast<int>(answer.size())))
		Ostrel::logger->error("游戏充值结果发送失败");
	return -1;
}

std::string HttpTask::reply(int code, const std::string& text)
{
	return std::to_string(code) + "|" + text;
}

std::string HttpTask::maskPasswords(const std::string& request)
{
	// Every "key=value" whose key decodes to password or newpassword, in the
	// query and anywhere else: the value runs to the next '&' or blank.
	static const char KEY_START[] = "?&/;, \t\r\n";
	static const char VALUE_END[] = "& \t\r\n";
	std::string out;
	std::string::size_type from = 0;
	for (;;)
	{
		const std::string::size_type eq = request.find('=', from);
		if (eq == std::string::npos)
			break;
		std::string::size_type keyStart = request.find_last_of(KEY_START, eq);
		keyStart = keyStart == std::string::npos || keyStart < from ? from : keyStart + 1;
		std::string::size_type valueStart = request.find_first_not_of('=', eq);
		if (valueStart == std::string::npos)
			valueStart = request.size();
		if (!isSecretKey(request.substr(keyStart, eq - keyStart)))
		{
			out.append(request, from, valueStart - from);
			from = valueStart;
			continue;
		}
		std::string::size_type valueEnd = request.find_first_of(VALUE_END, valueStart);
		if (valueEnd == std::string::npos)
			valueEnd = request.size();
		out.append(request, from, valueStart - from);
		out += MASK;
		from = valueEnd;
	}
	out.append(request, from, std::string::npos);
	return out;
}

int HttpTask::check_parameter(const zProperties& paras)
{
	if (paras.find("account"))
	{
		const std::string account = paras.get("account");
		if (!wholeMatch(ACCOUNT_PATTERNS[0], account) && !wholeMatch(ACCOUNT_PATTERNS[1], account))
		{
			Ostrel::logger->debug("account不合法");
			return RET_BAD;
		}
	}
	if (paras.find("password") && !wholeMatch(PASSWORD_PATTERN, paras.get("password")))
	{
		Ostrel::logger->debug("password不合法");
		return RET_BAD;
	}
	if (paras.find("newpassword") && !wholeMatch(PASSWORD_PATTERN, paras.get("newpassword")))
	{
		Ostrel::logger->debug("newpassword不合法");
		return RET_BAD;
	}
	return RET_OK;
}

int HttpTask::parseURLData(const std::string& urlData, std::string& text)
{
	text.clear();
	std::vector<std::string> pieces;
	Ostrel::stringtok(pieces, urlData, " /", 2);
	if (pieces.size() < 2)
	{
		Ostrel::logger->info("输入信息错误/");
		return RET_BAD;
	}
	std::vector<std::string> target;
	Ostrel::stringtok(target, pieces[1], "?", 1);
	if (target.size() != 2)
	{
		Ostrel::logger->info("输入信息错误?");
		return RET_BAD;
	}
	const std::string& command = target[0];

	zProperties paras;
	// A name or value that holds a control character once decoded (%00,
	// %0A, a raw tab...): refused below, never cut or passed on.
	bool controlChars = false;
	std::vector<std::string> items;
	Ostrel::stringtok(items, target[1], "&");
	for (const std::string& item : items)
	{
		const std::string::size_type eq = item.find('=');
		std::string key = item.substr(0, eq);
		std::string value;
		if (eq != std::string::npos)
		{
			const std::string::size_type start = item.find_first_not_of('=', eq);
			if (start != std::string::npos)
				value = item.substr(start);
		}
		Ostrel::url_decode_all(key);
		Ostrel::url_decode_all(value);
		if (Ostrel::hasControl(key) || Ostrel::hasControl(value))
			controlChars = true;
		paras.set(key, value);
	}

	IPContainer* allow = IPContainer::instancePtr();
	if (!allow || !allow->FindIpmap(getIP(), command))
	{
		Ostrel::logger->info("IP %s 无权访问", getIP());
		return RET_NO_RIGHT;
	}
	if (controlChars)
	{
		Ostrel::logger->info("参数错误/");
		return RET_BAD;
	}
	const int checked = check_parameter(paras);
	if (checked != RET_OK)
	{
		Ostrel::logger->info("参数错误/");
		return checked;
	}

	if (command == "reg")
		return reg(paras);
	if (command == "chgpass")
		return chgpass(paras);
	if (command == "info")
		return info(paras, text);
	return RET_BAD;
}

int HttpTask::reg(const zProperties& paras)
{
	if (!paras.find("account") || !paras.find("password"))
	{
		Ostrel::logger->debug("参数错误/");
		return RET_BAD;
	}
	const std::string account = paras.get("account");
	halvern::DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return RET_DB;
	}
	AccountRow row;
	memset(&row, 0, sizeof(row));
	strncpy(row.gm_user_name, account.c_str(), sizeof(row.gm_user_name) - 1);
	strncpy(row.gm_password, hexMD5(paras.get("password")).c_str(), sizeof(row.gm_password) - 1);
	const std::string now = nowText();
	strncpy(row.regtime, now.c_str(), sizeof(row.regtime) - 1);
	strncpy(row.lastupdtime, now.c_str(), sizeof(row.lastupdtime) - 1);
	if (h.pool()->exeInsert(h.get(), ACCOUNT_TABLE, accountCols, reinterpret_cast<const unsigned char*>(&row)) ==
			zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return RET_DB;
	}
	Ostrel::logger->info("GM注册成功, %s", account.c_str());
	return RET_OK;
}

int HttpTask::chgpass(const zProperties& paras)
{
	if (!paras.find("account") || !paras.find("password") || !paras.find("newpassword"))
	{
		Ostrel::logger->debug("参数错误/");
		return RET_BAD;
	}
	const std::string account = paras.get("account");
	halvern::DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return RET_DB;
	}
	const std::string where = accountCondition(h, account);
	PasswordRow stored;
	memset(&stored, 0, sizeof(stored));
	const unsigned int rows = h.pool()->exeSelectLimit(h.get(), ACCOUNT_TABLE, passwordCols, where.c_str(), nullptr,
			1, reinterpret_cast<unsigned char*>(&stored));
	if (rows == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return RET_DB;
	}
	if (rows == 0)
	{
		Ostrel::logger->debug("GM不存在, %s", account.c_str());
		return RET_NO_ACCOUNT;
	}
	if (!MD5_equal(hexMD5(paras.get("password")), std::string(stored.gm_password, strnlen(stored.gm_password,
							sizeof(stored.gm_password)))))
	{
		Ostrel::logger->debug("密码错误, %s", account.c_str());
		return RET_BAD_PASSWORD;
	}
	PasswordRow fresh;
	memset(&fresh, 0, sizeof(fresh));
	strncpy(fresh.gm_password, hexMD5(paras.get("newpassword")).c_str(), sizeof(fresh.gm_password) - 1);
	if (h.pool()->exeUpdate(h.get(), ACCOUNT_TABLE, passwordCols, reinterpret_cast<const unsigned char*>(&fresh),
				where.c_str()) == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return RET_DB;
	}
	Ostrel::logger->info("密码修改成功, %s", account.c_str());
	return RET_OK;
}

int HttpTask::info(const zProperties& paras, std::string& text)
{
	if (!paras.find("account"))
	{
		Ostrel::logger->debug("参数错误/");
		return RET_BAD;
	}
	const std::string account = paras.get("account");
	halvern::DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return RET_DB;
	}
	TimesRow times;
	memset(&times, 0, sizeof(times));
	const unsigned int rows = h.pool()->exeSelectLimit(h.get(), ACCOUNT_TABLE, timesCols,
			accountCondition(h, account).c_str(), nullptr, 1, reinterpret_cast<unsigned char*>(&times));
	if (rows == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return RET_DB;
	}
	if (rows == 0)
	{
		Ostrel::logger->debug("GM不存在, %s", account.c_str());
		return RET_NO_ACCOUNT;
	}
	text = "account=" + account + "&regtime=" + halvern::fieldText(times.regtime) + "&lastupdtime=" +
		halvern::fieldText(times.lastupdtime);
	return RET_OK;
}
