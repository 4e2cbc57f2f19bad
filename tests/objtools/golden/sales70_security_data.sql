/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
EXEC sp_addrole @rolename='order_clerks'
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
EXEC sp_addapprole @rolename='order_entry', @password= {password}
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\clerk',@name_in_db='DOM\clerk'
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'sales',@name_in_db='sales'
GO


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Insert data   Begin
******************************************************/

-----------------------------------------------------------
--Insert data into Customers
-----------------------------------------------------------
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('1',N'Alfreds Futterkiste',N'Berlin',N'Germany',N'030-0074321')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('2',N'Ana Trujillo',N'Mexico D.F.',N'Mexico',NULL)
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('3',N'O''Brien & Sons',N'Dublin',N'Ireland',N'+353 1 555 0101')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('4',N'Around the Horn',N'London',N'UK',NULL)
GO

-----------------------------------------------------------
--Insert data into Customers
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Indices
-----------------------------------------------------------
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010101 00:00:00.000','101.250')
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010201 00:00:00.000','99.875')
GO

-----------------------------------------------------------
--Insert data into OrderLines
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Orders
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Products
-----------------------------------------------------------
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('1',N'Chai','18.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('2',N'Chang','19.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('3',N'Aniseed Syrup','10.0000',1)
GO


/******************************************************
  Insert data  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
GRANT  SELECT ON [dbo].[Customers] ([City]) TO [order_clerks]
GRANT  SELECT ON [dbo].[Customers] ([Name]) TO [order_clerks]
GRANT  SELECT ON [dbo].[Orders] TO [order_clerks]
GRANT  INSERT ON [dbo].[Orders] TO [order_clerks]
GRANT  SELECT ON [dbo].[vCustomerOrders] TO [order_clerks]
GRANT  EXECUTE ON [sales].[AddOrder] TO [order_clerks]
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
GRANT  EXECUTE ON [dbo].[GetCustomerOrders] TO [order_entry]
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_addrolemember @rolename='db_datareader', @membername='DOM\clerk'
EXEC sp_addrolemember @rolename='order_clerks', @membername='DOM\clerk'
GRANT  SELECT ON [dbo].[Indices] TO [DOM\clerk]
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_addrolemember @rolename='order_clerks', @membername='sales'
GRANT  UPDATE ON [dbo].[Customers] ([City]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([CustomerID]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Name]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Phone]) TO [sales]
DENY  DELETE ON [dbo].[Orders] TO [sales]
GRANT  SELECT ON [dbo].[Products] TO [sales] WITH GRANT OPTION
GO


/******************************************************
  Users/Roles grants  End
******************************************************/

