EXEC sp_addrole @rolename='it''s]staff'
GO

EXEC sp_addrole @rolename='payroll'
GO

EXEC sp_grantdbaccess @loginame= 'DOM\Ann]Lee''s',@name_in_db='Ann]Lee''s'
GO

EXEC sp_grantdbaccess @loginame= 'hr',@name_in_db='hr'
GO

EXEC sp_grantdbaccess @loginame= N'Jürgen',@name_in_db=N'Jürgen'
GO

--!!Error : User not found!

GRANT  SELECT ON [hr].[vStaff] TO [it's]]staff]
GO

GRANT  SELECT ON [dbo].[Employees] TO [payroll]
GRANT  UPDATE ON [dbo].[Employees] ([Salary]) TO [payroll]
GRANT  EXECUTE ON [dbo].[ListEmployees] TO [payroll]
GRANT  SELECT ON [hr].[Pay]]Roll's] TO [payroll] WITH GRANT OPTION
GO

EXEC sp_addrolemember @rolename='it''s]staff', @membername='Ann]Lee''s'
EXEC sp_addrolemember @rolename='payroll', @membername='Ann]Lee''s'
GRANT  SELECT ON [dbo].[Departments] TO [Ann]]Lee's]
GO

EXEC sp_addrolemember @rolename='payroll', @membername='hr'
DENY  SELECT ON [dbo].[Employees] ([Salary]) TO [hr]
GRANT  INSERT ON [hr].[Order ]]Notes] TO [hr]
GRANT  REFERENCES ON [O'Brien].[Odd]]Name] ([Col]]1]) TO [hr]
GO

EXEC sp_addrolemember @rolename='it''s]staff', @membername=N'Jürgen'
GRANT  SELECT ON [dbo].[Departments] TO [Jürgen]
GO

--!!Error : User not found!

